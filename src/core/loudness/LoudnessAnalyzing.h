#pragma once

#include "base/Result.h"
#include "ffmpeg/CancellationToken.h"
#include "loudness/LoudnessAnalysisError.h"
#include "model/LoudnessMeasurement.h"

#include <QUrl>

#include <memory>

class LoudnessAnalyzing {
public:
    virtual ~LoudnessAnalyzing() = default;

    // Measures one file; blocks the calling (pool) thread.
    virtual Result<LoudnessMeasurement, AnalysisFailure> analyze(const QUrl& fileURL, double target, double truePeak,
                                                                 const CancellationTokenPtr& cancellation) const = 0;
};

using LoudnessAnalyzingPtr = std::shared_ptr<const LoudnessAnalyzing>;
