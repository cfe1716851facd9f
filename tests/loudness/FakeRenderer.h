#pragma once

#include "loudness/AudioRendering.h"

#include <QFile>
#include <QList>

#include <functional>
#include <mutex>

// A renderer that records its jobs and answers with a prepared outcome.
class FakeRenderer : public AudioRendering {
public:
    explicit FakeRenderer(Result<EngineRendered, ProcessingFailure> outcome = EngineRendered{})
        : m_outcome(std::move(outcome))
    {
    }

    // Called with the job before answering, e.g. to write the output or set the token.
    std::function<void(const RenderJob&, const CancellationTokenPtr&)> onRender;

    Result<EngineRendered, ProcessingFailure> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                                     const RenderProgressCallback& = {}) const override
    {
        {
            std::lock_guard lock(m_lock);
            m_calls.append(job);
        }
        if (onRender) {
            onRender(job, cancellation);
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
    Result<EngineRendered, ProcessingFailure> m_outcome;
    mutable std::mutex m_lock;
    mutable QList<RenderJob> m_calls;
};
