#pragma once

#include "model/LoudnessTags.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Why a job, or the measurement before it, failed. A value, never a sentence: the views, the report and
// the command line translate it when they show it, so it follows the language the user reads.
struct JobError {
    enum class Kind {
        // The source could not be measured, for no cause known here.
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
        // The engine found no audio file it knows in the source.
        notAudio,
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
        // A stream of a video file that its container cannot carry; `detail` names it.
        streamNotKept,
    };

    Kind kind = Kind::cancelled;
    // Words for the log, never shown as the message: what the system or the engine said, the name of `nameTooLong`.
    QString detail;
    // The signal that ended the engine (`engineStopped`, 0 when not known), the seconds it was silent
    // (`engineUnresponsive`), the TagWriteProblem of `tagsNotWritten`.
    qint32 code = 0;
    // `damagedSource`: the stretches the render could not decode (start and end, seconds), when it skipped some.
    std::optional<QList<std::pair<double, double>>> undecodable = std::nullopt;
    // `damagedSource`: where a source cut short ends, against the length its header promised (seconds).
    std::optional<std::pair<double, double>> endsEarly = std::nullopt;
    // A video written track by track: the audio track that failed (from 1; 0 for the file as a whole), and the
    // files already placed for the tracks before it, which stay.
    int track = 0;
    QStringList writtenOutputs = {};

    static JobError analysisFailed(const QString& detail = {}) { return {Kind::analysisFailed, detail}; }
    static JobError writeFailed(const QString& detail) { return {Kind::writeFailed, detail}; }
    static JobError diskFull(const QString& detail) { return {Kind::diskFull, detail}; }
    static JobError readOnlyDisk(const QString& detail) { return {Kind::readOnlyDisk, detail}; }
    static JobError permissionDenied(const QString& detail) { return {Kind::permissionDenied, detail}; }
    static JobError engineMissing(const QString& detail = {}) { return {Kind::engineMissing, detail}; }
    // A failed write by its errno: the kind comes from the number, since the words follow the locale.
    static JobError fromErrno(int code, const QString& detail);
    static JobError destinationEqualsSource() { return {Kind::destinationEqualsSource, {}}; }
    static JobError cancelled() { return {Kind::cancelled, {}}; }
    // The engine died while measuring or rendering; `signal` is 0 when not known.
    static JobError engineStopped(qint32 signal = 0) { return {Kind::engineStopped, {}, signal}; }
    static JobError engineUnresponsive(qint32 seconds) { return {Kind::engineUnresponsive, {}, seconds}; }
    static JobError sourceMissing() { return {Kind::sourceMissing, {}}; }
    static JobError sourceUnreadable(const QString& detail) { return {Kind::sourceUnreadable, detail}; }
    static JobError nameTooLong(const QString& fileName) { return {Kind::nameTooLong, fileName}; }
    static JobError damagedSource(const QString& detail) { return {Kind::damagedSource, detail}; }
    static JobError undecodableStretches(const QList<std::pair<double, double>>& stretches)
    {
        return {Kind::damagedSource, {}, 0, stretches};
    }
    static JobError endedEarly(double endsAtSeconds, double promisedSeconds)
    {
        return {Kind::damagedSource, {}, 0, std::nullopt, std::pair(endsAtSeconds, promisedSeconds)};
    }
    static JobError notAudio(const QString& detail) { return {Kind::notAudio, detail}; }
    static JobError outputChanged() { return {Kind::outputChanged, {}}; }
    static JobError outOfMemory(const QString& detail) { return {Kind::outOfMemory, detail}; }
    static JobError tagsNotWritten(TagWriteProblem problem, const QString& detail)
    {
        return {Kind::tagsNotWritten, detail, static_cast<qint32>(problem)};
    }
    static JobError unsupportedCodec(const QString& detail) { return {Kind::unsupportedCodec, detail}; }
    static JobError streamNotKept(const QString& detail) { return {Kind::streamNotKept, detail}; }

    // The file itself could not be read, rather than the engine or the run failing around it.
    bool isSourceFault() const;

    bool operator==(const JobError&) const = default;
};
