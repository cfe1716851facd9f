/*
 * Starts the program at a given path and blocks until it ends; the path may be absent at
 * construction, and only run() then fails, with binaryNotFound.
 */
#pragma once

#include "ffmpeg/FFmpegRunning.h"

#include <optional>

class FFmpegRunner : public FFmpegRunning {
public:
    explicit FFmpegRunner(std::optional<QString> binaryPath)
        : m_binaryPath(std::move(binaryPath))
    {
    }

    // A runner on the application's own ffmpeg resource.
    static FFmpegRunner bundled();

    const std::optional<QString>& binaryPath() const { return m_binaryPath; }

    Result<FFmpegResult, FFmpegError> run(const QStringList& arguments,
                                          const CancellationTokenPtr& cancellation) const override;

private:
    std::optional<QString> m_binaryPath;
};
