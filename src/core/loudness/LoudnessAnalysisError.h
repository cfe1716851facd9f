#pragma once

#include <QString>

struct LoudnessAnalysisError {
    enum class Kind { unreadable, engineStopped, cancelled, engineMissing };
    // Why an `unreadable` file could not be read, from the engine's error kind.
    enum class Cause { damaged, missing, permissionDenied, unsupportedCodec };

    Kind kind = Kind::unreadable;
    // For `unreadable`: what the engine said, e.g. "decodeFailed: Invalid data found when processing input".
    QString reason;
    Cause cause = Cause::damaged;
    // The engine's words alone, without its error kind: "Invalid data found when processing input"; for
    // `engineMissing`, why the engine could not be started, if it was there.
    QString message = {};
    // For `engineStopped`: the signal that ended the engine, or the seconds it was silent before it
    // was killed; 0 when neither is known.
    int signal = 0;
    int quietSeconds = 0;

    static LoudnessAnalysisError unreadable(const QString& reason) { return {Kind::unreadable, reason}; }
    // What the engine answered: its error kind and its message.
    static LoudnessAnalysisError unreadable(const QString& engineKind, const QString& message);
    static LoudnessAnalysisError engineStopped() { return {Kind::engineStopped, {}}; }
    static LoudnessAnalysisError engineEnded(int signal)
    {
        return {Kind::engineStopped, {}, Cause::damaged, {}, signal, 0};
    }
    static LoudnessAnalysisError engineSilent(int seconds)
    {
        return {Kind::engineStopped, {}, Cause::damaged, {}, 0, seconds};
    }
    static LoudnessAnalysisError cancelled() { return {Kind::cancelled, {}}; }
    // No engine in the resource folder, or one that could not be started.
    static LoudnessAnalysisError engineMissing(const QString& description = {})
    {
        return {Kind::engineMissing, {}, Cause::damaged, description};
    }

    bool operator==(const LoudnessAnalysisError&) const = default;
};

using AnalysisFailure = LoudnessAnalysisError;

// The text that a failed analysis inside a processing job carries, e.g.
// `unreadable("openFailed: No such file or directory")` or `engineMissing`.
QString describeAnalysisFailure(const AnalysisFailure& failure);
