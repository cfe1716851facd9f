#pragma once

#include "base/CancellationToken.h"
#include "loudness/LoudnessAnalyzing.h"
#include "model/AudioFileItem.h"
#include "model/JobError.h"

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
        std::optional<JobError> error;
        // Whether a mono source was heard on two speakers.
        bool dualMono = false;
    };

    Answer measure(const LoudnessAnalyzing& service, double target, const CancellationTokenPtr& token,
                   const AnalysisOptions& options = {}, const JobProgress& progress = {}) const;
    // Keeps the measurement with its stamp, or the error. Only an item still
    // "analysing" becomes ready: a late report of a stopped analysis must not wipe the status a render
    // gave it since.
    static void apply(const Answer& answer, AudioFileItem& item);
};
