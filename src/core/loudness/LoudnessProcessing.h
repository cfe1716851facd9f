#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"
#include "loudness/JobPlanner.h"
#include "loudness/JobProgress.h"
#include "loudness/OutputEncoding.h"
#include "model/AudioFileItem.h"
#include "model/JobError.h"
#include "model/ProcessingResult.h"
#include "model/ProcessingSettings.h"

#include <QUrl>

#include <memory>

class LoudnessProcessing {
public:
    virtual ~LoudnessProcessing() = default;

    // Renders the job's item to its destination with its gain plan; blocks the calling (pool) thread.
    // `progress` hears how far the job is.
    virtual Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                                       const CancellationTokenPtr& cancellation,
                                                       const JobProgress& progress = {}) const = 0;
    // Whether its engine requests wait for the turn a job's token carries, so that a run can begin a job ahead of
    // its slots without rendering more files at once.
    virtual bool takesEngineTurns() const { return false; }
};

using LoudnessProcessingPtr = std::shared_ptr<const LoudnessProcessing>;
