#pragma once

#include "loudness/AudioRendering.h"

#include <QFile>
#include <QList>

#include <functional>
#include <mutex>

// A renderer that records its jobs and answers with a prepared outcome.
class FakeRenderer : public AudioRendering {
public:
    explicit FakeRenderer(Result<EngineRendered, JobError> outcome = EngineRendered{})
        : m_outcome(std::move(outcome))
    {
    }

    // Called with the job before answering, e.g. to write the output or set the token.
    std::function<void(const RenderJob&, const CancellationTokenPtr&)> onRender;
    // Answers in turn, one per render, before the prepared outcome takes over.
    QList<EngineRendered> answers;
    // Reported in turn as frames read of a total, as the engine's progress lines do.
    QList<EngineProgress> progressCounts;

    Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                            const RenderProgressCallback& progress = {}) const override
    {
        for (const EngineProgress& counts : progressCounts) {
            if (progress) {
                progress(counts);
            }
        }
        qsizetype call = 0;
        {
            std::lock_guard lock(m_lock);
            call = m_calls.size();
            m_calls.append(job);
        }
        if (onRender) {
            onRender(job, cancellation);
        }
        Result<EngineRendered, JobError> answer = call < answers.size() ? answers.at(call) : m_outcome;
        // A verified render reads where its plan put it and keeps its gain, unless the answer says otherwise.
        if (job.verify && answer.isOk() && !answer.value().output) {
            EngineRendered& rendered = answer.value();
            EngineMeasurement output;
            output.integrated = job.verify->plannedLUFS;
            output.truePeak = job.verify->ceilingDBTP - 1;
            rendered.output = output;
            rendered.gainDB = job.renderSpec.gainDB - rendered.firstLoweringDB;
            rendered.plannedLUFS = job.verify->plannedLUFS - rendered.firstLoweringDB;
        }
        return answer;
    }

    // Set, the renderer takes a job not measured yet in one request and answers it with this (its render
    // written as a render's would be); unset, such a job measures and renders in two.
    std::optional<Result<EngineNormalized, JobError>> normalizeAnswer;

    std::optional<Result<EngineNormalized, JobError>> normalize(const NormalizeJob& job, const CancellationTokenPtr&,
                                                                const RenderProgressCallback& progress) const override
    {
        if (!normalizeAnswer) {
            return std::nullopt;
        }
        for (const EngineProgress& counts : progressCounts) {
            if (progress) {
                progress(counts);
            }
        }
        {
            std::lock_guard lock(m_lock);
            m_normalizeCalls.append(job);
        }
        writeOutput(RenderJob{job.sourcePath, job.outputPath, job.renderSpec});
        return normalizeAnswer;
    }
    QList<NormalizeJob> normalizeCalls() const
    {
        std::lock_guard lock(m_lock);
        return m_normalizeCalls;
    }

    QList<RenderJob> calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

    // Writes a few bytes where the render would put its output.
    static void writeOutput(const RenderJob& job)
    {
        QFile file(job.outputPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("rendered");
        }
    }

private:
    Result<EngineRendered, JobError> m_outcome;
    mutable std::mutex m_lock;
    mutable QList<RenderJob> m_calls;
    mutable QList<NormalizeJob> m_normalizeCalls;
};
