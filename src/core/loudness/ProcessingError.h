#pragma once

#include "ffmpeg/FFmpegError.h"

#include <QString>

#include <variant>

// The failures of one processing job.
struct ProcessingError {
    enum class Kind { analysisFailed, ffmpegFailed, writeFailed, destinationEqualsSource, cancelled, engineStopped };

    Kind kind = Kind::cancelled;
    // The text of `analysisFailed` and `writeFailed`, the error output of `ffmpegFailed`.
    QString text;
    // The exit status of `ffmpegFailed`.
    qint32 code = 0;

    static ProcessingError analysisFailed(const QString& description) { return {Kind::analysisFailed, description, 0}; }
    static ProcessingError ffmpegFailed(qint32 code, const QString& stderrText)
    {
        return {Kind::ffmpegFailed, stderrText, code};
    }
    static ProcessingError writeFailed(const QString& description) { return {Kind::writeFailed, description, 0}; }
    static ProcessingError destinationEqualsSource() { return {Kind::destinationEqualsSource, {}, 0}; }
    static ProcessingError cancelled() { return {Kind::cancelled, {}, 0}; }
    // The engine died or hung while measuring the source or the output.
    static ProcessingError engineStopped() { return {Kind::engineStopped, {}, 0}; }

    bool operator==(const ProcessingError&) const = default;
};

// What a job can fail with: its own errors, or the runner's from the render pass.
using ProcessingFailure = std::variant<ProcessingError, FFmpegError>;
