#pragma once

#include "ffmpeg/CancellationToken.h"
#include "loudness/LoudnessAnalyzing.h"
#include "model/AudioFileItem.h"

#include <QUrl>
#include <QUuid>

#include <optional>

// One file's measurement for the queue: taken on a pool thread, applied to its
// item on the controller's.
struct AnalysisJob {
    QUuid id;
    QUrl url;

    struct Measured {
        LoudnessMeasurement measurement;
        // The source as it was before it was read, so a change during the analysis counts too.
        std::optional<SourceStamp> stamp;
    };

    // None when the analysis failed or was stopped.
    std::optional<Measured> measure(const LoudnessAnalyzing& service, double target, double truePeak,
                                    const CancellationTokenPtr& token) const;
    // Keeps the measurement with its stamp. Only an item still "analysing" becomes ready: a late report
    // of a stopped analysis must not wipe the status a render gave it since.
    static void apply(const std::optional<Measured>& measured, AudioFileItem& item);
};
