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

    // None when the analysis failed or was stopped.
    std::optional<LoudnessMeasurement> measure(const LoudnessAnalyzing& service, double target, double truePeak,
                                               const CancellationTokenPtr& token) const;
    // Keeps the measurement; the item is ready again unless a render owns its status.
    static void apply(const std::optional<LoudnessMeasurement>& measurement, AudioFileItem& item);
};
