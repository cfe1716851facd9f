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
    QList<std::pair<qint64, qint64>> progressCounts;

    Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                            const RenderProgressCallback& progress = {}) const override
    {
        for (const auto& [read, total] : progressCounts) {
            if (progress) {
                progress(read, total);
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
        if (call < answers.size()) {
            return answers.at(call);
        }
        return m_outcome;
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
};
