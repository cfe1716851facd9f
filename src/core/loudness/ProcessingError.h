#pragma once

#include "ffmpeg/FFmpegError.h"
#include "loudness/LoudnessAnalysisError.h"
#include "model/LoudnessTags.h"

#include <QString>

#include <variant>

// The failures of one processing job.
struct ProcessingError {
    enum class Kind {
        analysisFailed,
        ffmpegFailed,
        writeFailed,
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
        // The source holds no audio stream, or one in a codec no decoder here takes.
        unsupportedCodec,
    };

    Kind kind = Kind::cancelled;
    // The text of `analysisFailed`, `writeFailed`, `sourceUnreadable` and `damagedSource`, the error output of
    // `ffmpegFailed` and of a killed render's `engineStopped`, the name of `nameTooLong`.
    QString text;
    // The exit status of `ffmpegFailed`, the signal of a killed render's `engineStopped`.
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
    // A signal ended the render's ffmpeg without a cancel (killed, crashed).
    static ProcessingError engineStopped(qint32 signal, const QString& stderrText)
    {
        return {Kind::engineStopped, stderrText, signal};
    }
    static ProcessingError sourceMissing() { return {Kind::sourceMissing, {}, 0}; }
    static ProcessingError sourceUnreadable(const QString& description)
    {
        return {Kind::sourceUnreadable, description, 0};
    }
    static ProcessingError nameTooLong(const QString& fileName) { return {Kind::nameTooLong, fileName, 0}; }
    static ProcessingError damagedSource(const QString& description) { return {Kind::damagedSource, description, 0}; }
    static ProcessingError tagsNotWritten(TagWriteProblem problem, const QString& description)
    {
        return {Kind::tagsNotWritten, description, static_cast<qint32>(problem)};
    }
    static ProcessingError unsupportedCodec(const QString& description)
    {
        return {Kind::unsupportedCodec, description, 0};
    }
    // A source the engine could not measure, by the cause it gave; an engine that stopped stays that.
    static ProcessingError fromAnalysis(const LoudnessAnalysisError& error)
    {
        switch (error.kind) {
        case LoudnessAnalysisError::Kind::engineStopped:
            return engineStopped();
        case LoudnessAnalysisError::Kind::cancelled:
            return cancelled();
        case LoudnessAnalysisError::Kind::unreadable:
            break;
        }
        const QString words = error.message.isEmpty() ? error.reason : error.message;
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

// What a job can fail with: its own errors, or the runner's from the render pass.
using ProcessingFailure = std::variant<ProcessingError, FFmpegError>;
