#pragma once

#include "model/AlbumGain.h"
#include "model/AudioCategory.h"
#include "model/FreshID.h"
#include "model/JobError.h"
#include "model/LoudnessMeasurement.h"
#include "model/OutputFormatMode.h"
#include "model/ProcessingResult.h"
#include "model/ProcessingStatus.h"
#include "model/SourceAudioFormat.h"
#include "model/SourceStamp.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One file in the queue. Equality is field by field; identity is `id`.
struct AudioFileItem {
    QUuid id = FreshID::next();
    QUrl sourceURL;
    QString relativePath;
    // Found in a folder the user gave, rather than given on its own.
    bool fromFolder = false;
    SourceAudioFormat sourceFormat = SourceAudioFormat::wav;
    AudioCategory category = AudioCategory::other;
    std::optional<double> measuredLUFS;
    std::optional<LoudnessMeasurement> measurement;
    // The source as it was when `measurement` was taken.
    std::optional<SourceStamp> measuredStamp;
    // Whether `measurement` heard a mono source on two speakers.
    bool measuredDualMono = false;
    OutputFormatMode resolvedOutputFormat = OutputFormatMode::keepOriginal;
    ProcessingStatus status = ProcessingStatus::ready();
    std::optional<ProcessingResult> result;
    // Why the last analysis could not measure the file; cleared by a measurement.
    std::optional<JobError> analysisError;
    // The source's size and time as the folder scan that imported it found them; absent for a file given by name.
    // Only a run started together with its import decides from them (see BatchController::importUnmeasured).
    std::optional<SourceStamp> scannedStamp;
    // Set by the run's planner on a job's copy when the item is a track of an album.
    std::optional<AlbumGain> albumGain;

    // A new ready item with a fresh id.
    static AudioFileItem make(const QUrl& sourceURL, const QString& relativePath, SourceAudioFormat format)
    {
        AudioFileItem item;
        item.sourceURL = sourceURL;
        item.relativePath = relativePath;
        item.sourceFormat = format;
        return item;
    }

    // Last path component of the source, extension included.
    QString fileName() const { return sourceURL.fileName(); }

    bool operator==(const AudioFileItem&) const = default;
};
