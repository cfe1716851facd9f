#pragma once

#include "ffmpeg/FFmpegRunning.h"

#include <QFile>

#include <functional>
#include <mutex>

// A runner that records its argument lists and answers with a prepared outcome.
class FakeRunner : public FFmpegRunning {
public:
    explicit FakeRunner(Result<FFmpegResult, FFmpegError> outcome)
        : m_outcome(std::move(outcome))
    {
    }

    // Called with the arguments before answering, e.g. to write the output or set the token.
    std::function<void(const QStringList&, const CancellationTokenPtr&)> onRun;

    Result<FFmpegResult, FFmpegError> run(const QStringList& arguments,
                                          const CancellationTokenPtr& cancellation) const override
    {
        {
            std::lock_guard lock(m_lock);
            m_calls.append(arguments);
        }
        if (onRun) {
            onRun(arguments, cancellation);
        }
        return m_outcome;
    }

    QList<QStringList> calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

    // Writes a few bytes where the render would put its output (the last argument).
    static void writeOutput(const QStringList& arguments)
    {
        QFile file(arguments.last());
        if (file.open(QIODevice::WriteOnly)) {
            file.write("rendered");
        }
    }

private:
    Result<FFmpegResult, FFmpegError> m_outcome;
    mutable std::mutex m_lock;
    mutable QList<QStringList> m_calls;
};
