#pragma once

#include "base/Result.h"
#include "ffmpeg/CancellationToken.h"
#include "loudness/JobProgress.h"
#include "loudness/LoudnessAnalysisError.h"
#include "model/LoudnessMeasurement.h"

#include <QUrl>

#include <memory>

class LoudnessAnalyzing {
public:
    virtual ~LoudnessAnalyzing() = default;

    // Measures one file; blocks the calling (pool) thread. `progress` hears how much of the file is read.
    virtual Result<LoudnessMeasurement, AnalysisFailure> analyze(const QUrl& fileURL, double target, double truePeak,
                                                                 const CancellationTokenPtr& cancellation,
                                                                 const JobProgress& progress = {}) const = 0;
};

using LoudnessAnalyzingPtr = std::shared_ptr<const LoudnessAnalyzing>;
