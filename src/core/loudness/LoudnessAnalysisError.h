#pragma once

#include "ffmpeg/FFmpegError.h"

#include <QString>

#include <variant>

struct LoudnessAnalysisError {
    enum class Kind { parseFailed, ffmpegFailed };

    Kind kind = Kind::parseFailed;
    // ffmpeg's exit status, for `ffmpegFailed`.
    qint32 code = 0;
    // The whole error output, for both cases.
    QString stderrText;

    static LoudnessAnalysisError parseFailed(const QString& stderrText) { return {Kind::parseFailed, 0, stderrText}; }
    static LoudnessAnalysisError ffmpegFailed(qint32 code, const QString& stderrText)
    {
        return {Kind::ffmpegFailed, code, stderrText};
    }

    bool operator==(const LoudnessAnalysisError&) const = default;
};

// What an analysis can fail with: its own errors, or the runner's unchanged.
using AnalysisFailure = std::variant<LoudnessAnalysisError, FFmpegError>;

// The text that a failed analysis inside a processing job carries, e.g.
// `ffmpegFailed(code: 1, stderr: "…")` or `binaryNotFound`.
QString describeAnalysisFailure(const AnalysisFailure& failure);
