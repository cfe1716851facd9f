#pragma once

#include "base/CancellationToken.h"
#include "loudness/LoudnessAnalyzing.h"
#include "loudness/ProcessingError.h"
#include "model/AudioFileItem.h"

#include <QUrl>
#include <QUuid>

#include <optional>

// One file's measurement for the queue: taken on a pool thread, applied to its
// item on the controller's.
struct AnalysisJob {
    QUuid id;
    QUrl url;

    // What one analysis gave: a measurement with the source's stamp, or why
    // there is none (nothing when it was stopped).
    struct Answer {
        std::optional<LoudnessMeasurement> measurement;
        // The source as it was before it was read, so a change during the analysis counts too.
        std::optional<SourceStamp> stamp;
        std::optional<QString> failure;
        // Whether a mono source was heard on two speakers.
        bool dualMono = false;
        // The failure as the engine typed it, for the user's words.
        std::optional<ProcessingError> error = std::nullopt;
    };

    Answer measure(const LoudnessAnalyzing& service, double target, const CancellationTokenPtr& token,
                   const AnalysisOptions& options = {}, const JobProgress& progress = {}) const;
    // Keeps the measurement with its stamp, or the reason in the user's words. Only an item still
    // "analysing" becomes ready: a late report of a stopped analysis must not wipe the status a render
    // gave it since.
    static void apply(const Answer& answer, AudioFileItem& item);
};
