#pragma once

#include "model/DeliveryVerdict.h"
#include "model/JobWarning.h"
#include "model/LoudnessMeasurement.h"
#include "model/LoudnessTags.h"
#include "model/ProcessingOutcome.h"
#include "model/SourceStamp.h"
#include "model/TrackResult.h"

#include <QList>
#include <QString>

#include <optional>

// One rendered file; also one row of the report.
struct ProcessingResult {
    QString sourceFileName;
    QString outputFileName;
    std::optional<double> originalLUFS;
    // The verified output's loudness and true peak when it was measured, else the plan's.
    std::optional<double> finalLUFS;
    std::optional<double> appliedGain;
    std::optional<double> truePeak;
    ProcessingOutcome outcome = ProcessingOutcome::success;
    // What the item tells about its output, in order; the views put it in words.
    QList<JobWarning> warnings;
    // The source's own true peak and loudness range, when it was measured.
    std::optional<double> sourceTruePeak = std::nullopt;
    std::optional<double> loudnessRange = std::nullopt;
    // What the engine measured in the written output (normalising renders only).
    std::optional<double> measuredLUFS = std::nullopt;
    std::optional<double> measuredTruePeak = std::nullopt;
    // The album the file was a track of (AlbumGain::album), its gain and loudness.
    std::optional<QString> album = std::nullopt;
    std::optional<double> albumGain = std::nullopt;
    std::optional<double> albumLUFS = std::nullopt;
    // Not rendered: the output the manifest records is still what these settings make.
    bool upToDate = false;
    // Not rendered: another process on the same output folder is rendering it (upToDate is set too).
    bool renderedElsewhere = false;
    // The most the true-peak limiter took off, in dB; absent when it did nothing.
    std::optional<double> limiterReduction = std::nullopt;
    // Tag mode: the loudness tags the source now carries (with `upToDate`, ones it already had).
    std::optional<LoudnessTags> tags = std::nullopt;
    // Where the gain plan put the output.
    std::optional<double> plannedLUFS = std::nullopt;
    std::optional<double> plannedTruePeak = std::nullopt;
    // The source's loudest 400 ms block and 3 s window, LUFS.
    std::optional<double> sourceMomentaryMax = std::nullopt;
    std::optional<double> sourceShortTermMax = std::nullopt;
    // The written output's loudest 400 ms block and 3 s window (normalising renders only).
    std::optional<double> measuredMomentaryMax = std::nullopt;
    std::optional<double> measuredShortTermMax = std::nullopt;
    // How the written output fared against the batch's delivery target, when one was chosen.
    std::optional<DeliveryVerdict> delivery = std::nullopt;
    // The source's measurement when the job took it itself, with the source's stamp before it was read and
    // the hearing it was taken with: the item keeps it, as if its analysis had given it.
    struct SourceMeasurement {
        LoudnessMeasurement measurement;
        std::optional<SourceStamp> stamp;
        bool dualMono = false;
        bool operator==(const SourceMeasurement&) const = default;
    };
    std::optional<SourceMeasurement> sourceMeasurement = std::nullopt;
    // A video file: each of its audio tracks; the fields above then describe the first.
    QList<TrackResult> tracks = {};

    bool operator==(const ProcessingResult&) const = default;
};
