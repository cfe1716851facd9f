#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"
#include "loudness/JobProgress.h"
#include "model/JobError.h"
#include "model/LoudnessMeasurement.h"

#include <QUrl>

#include <memory>

// How a file is measured beyond its target.
struct AnalysisOptions {
    // A mono file is measured as heard on two speakers (+3.01 dB).
    bool dualMono = false;

    bool operator==(const AnalysisOptions&) const = default;
};

class LoudnessAnalyzing {
public:
    virtual ~LoudnessAnalyzing() = default;

    // Measures one file; blocks the calling (pool) thread. `progress` hears how much of the file is read.
    virtual Result<LoudnessMeasurement, JobError> analyze(const QUrl& fileURL, double target,
                                                          const AnalysisOptions& options,
                                                          const CancellationTokenPtr& cancellation,
                                                          const JobProgress& progress = {}) const = 0;
};

using LoudnessAnalyzingPtr = std::shared_ptr<const LoudnessAnalyzing>;
