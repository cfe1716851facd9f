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

    // What one analysis gave: a measurement, or why there is none (nothing
    // when it was stopped).
    struct Answer {
        std::optional<LoudnessMeasurement> measurement;
        std::optional<QString> failure;
    };

    Answer measure(const LoudnessAnalyzing& service, double target, double truePeak,
                   const CancellationTokenPtr& token) const;
    // Keeps the measurement, or the reason in the user's words; the item is
    // ready again unless a render owns its status.
    static void apply(const Answer& answer, AudioFileItem& item);
};
