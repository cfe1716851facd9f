#pragma once

#include "ffmpeg/FFmpegError.h"

#include <QString>

#include <variant>

struct LoudnessAnalysisError {
    enum class Kind { unreadable, engineStopped, cancelled };
    // Why an `unreadable` file could not be read, from the engine's error kind.
    enum class Cause { damaged, missing, permissionDenied, unsupportedCodec };

    Kind kind = Kind::unreadable;
    // For `unreadable`: what the engine said, e.g. "decodeFailed: Invalid data found when processing input".
    QString reason;
    Cause cause = Cause::damaged;
    // The engine's words alone, without its error kind: "Invalid data found when processing input".
    QString message = {};

    static LoudnessAnalysisError unreadable(const QString& reason) { return {Kind::unreadable, reason}; }
    // What the engine answered: its error kind and its message.
    static LoudnessAnalysisError unreadable(const QString& engineKind, const QString& message);
    static LoudnessAnalysisError engineStopped() { return {Kind::engineStopped, {}}; }
    static LoudnessAnalysisError cancelled() { return {Kind::cancelled, {}}; }

    bool operator==(const LoudnessAnalysisError&) const = default;
};

// What an analysis can fail with: its own errors, or, when the engine is missing or cannot be
// started, the runner errors that say so.
using AnalysisFailure = std::variant<LoudnessAnalysisError, FFmpegError>;

// The text that a failed analysis inside a processing job carries, e.g.
// `unreadable("openFailed: No such file or directory")` or `binaryNotFound`.
QString describeAnalysisFailure(const AnalysisFailure& failure);
