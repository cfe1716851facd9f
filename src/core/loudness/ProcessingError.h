#pragma once

#include "loudness/LoudnessAnalysisError.h"
#include "model/LoudnessTags.h"

#include <QString>

#include <cerrno>

// The failures of one processing job.
struct ProcessingError {
    enum class Kind {
        analysisFailed,
        // A write the system refused for a reason not named below.
        writeFailed,
        diskFull,
        readOnlyDisk,
        // The output folder or file may not be written.
        permissionDenied,
        // No engine in the resource folder, or one that could not be started.
        engineMissing,
        destinationEqualsSource,
        cancelled,
        engineStopped,
        // The source is gone, or cannot be opened for reading.
        sourceMissing,
        sourceUnreadable,
        // The destination's name does not fit the file system's limit.
        nameTooLong,
        // The render could not read the source to its end: damaged, cut short or an unknown codec.
        damagedSource,
        // Tag mode left the file as it was; `code` is a TagWriteProblem.
        tagsNotWritten,
        // The engine said nothing past its deadline and was killed; `code` holds the seconds.
        engineUnresponsive,
        // The render's file was replaced or moved by someone else before it was placed.
        outputChanged,
        // The engine reached its memory limit on this file.
        outOfMemory,
        // The source holds no audio stream, or one in a codec no decoder here takes.
        unsupportedCodec,
        // A stream of a video file that its container cannot carry; `text` names it.
        streamNotKept,
    };

    Kind kind = Kind::cancelled;
    // Words for the log, never shown as the message: what the system or the engine said, the name of `nameTooLong`.
    QString text;
    // The signal that ended the engine (`engineStopped`, 0 when not known), the seconds it was silent
    // (`engineUnresponsive`).
    qint32 code = 0;

    static ProcessingError analysisFailed(const QString& description) { return {Kind::analysisFailed, description}; }
    static ProcessingError writeFailed(const QString& description) { return {Kind::writeFailed, description}; }
    static ProcessingError diskFull(const QString& description) { return {Kind::diskFull, description}; }
    static ProcessingError readOnlyDisk(const QString& description) { return {Kind::readOnlyDisk, description}; }
    static ProcessingError permissionDenied(const QString& description)
    {
        return {Kind::permissionDenied, description};
    }
    static ProcessingError engineMissing(const QString& description = {}) { return {Kind::engineMissing, description}; }
    // A failed write by its errno: the kind comes from the number, since the description follows the locale.
    static ProcessingError fromErrno(int code, const QString& description)
    {
        switch (code) {
        case ENOSPC:
        case EDQUOT:
            return diskFull(description);
        case EROFS:
            return readOnlyDisk(description);
        case EACCES:
        case EPERM:
            return permissionDenied(description);
        default:
            return writeFailed(description);
        }
    }
    static ProcessingError destinationEqualsSource() { return {Kind::destinationEqualsSource, {}}; }
    static ProcessingError cancelled() { return {Kind::cancelled, {}}; }
    // The engine died or hung while measuring the source or the output.
    static ProcessingError engineStopped() { return {Kind::engineStopped, {}}; }
    static ProcessingError engineStopped(qint32 signal, const QString& text)
    {
        return {Kind::engineStopped, text, signal};
    }
    static ProcessingError sourceMissing() { return {Kind::sourceMissing, {}}; }
    static ProcessingError sourceUnreadable(const QString& description)
    {
        return {Kind::sourceUnreadable, description};
    }
    static ProcessingError nameTooLong(const QString& fileName) { return {Kind::nameTooLong, fileName}; }
    static ProcessingError damagedSource(const QString& description) { return {Kind::damagedSource, description}; }
    static ProcessingError engineUnresponsive(qint32 seconds) { return {Kind::engineUnresponsive, {}, seconds}; }
    static ProcessingError outputChanged() { return {Kind::outputChanged, {}}; }
    static ProcessingError outOfMemory(const QString& description) { return {Kind::outOfMemory, description}; }
    static ProcessingError tagsNotWritten(TagWriteProblem problem, const QString& description)
    {
        return {Kind::tagsNotWritten, description, static_cast<qint32>(problem)};
    }
    static ProcessingError streamNotKept(const QString& description) { return {Kind::streamNotKept, description}; }
    static ProcessingError unsupportedCodec(const QString& description)
    {
        return {Kind::unsupportedCodec, description};
    }
    // A source the engine could not measure, by the cause it gave; an engine that stopped stays that.
    static ProcessingError fromAnalysis(const LoudnessAnalysisError& error)
    {
        switch (error.kind) {
        case LoudnessAnalysisError::Kind::engineStopped:
            if (error.quietSeconds > 0) {
                return engineUnresponsive(error.quietSeconds);
            }
            return error.signal != 0 ? engineStopped(error.signal, {}) : engineStopped();
        case LoudnessAnalysisError::Kind::cancelled:
            return cancelled();
        case LoudnessAnalysisError::Kind::engineMissing:
            return engineMissing(error.message);
        case LoudnessAnalysisError::Kind::unreadable:
            break;
        }
        const QString words = error.message.isEmpty() ? error.reason : error.message;
        if (error.reason.startsWith(QLatin1String("outOfMemory:"))) {
            return outOfMemory(words);
        }
        switch (error.cause) {
        case LoudnessAnalysisError::Cause::missing:
            return sourceMissing();
        case LoudnessAnalysisError::Cause::permissionDenied:
            return sourceUnreadable(words);
        case LoudnessAnalysisError::Cause::unsupportedCodec:
            return unsupportedCodec(words);
        case LoudnessAnalysisError::Cause::damaged:
            break;
        }
        return damagedSource(words);
    }

    bool operator==(const ProcessingError&) const = default;
};

using ProcessingFailure = ProcessingError;
