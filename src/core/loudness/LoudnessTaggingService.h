#pragma once

#include "engine/EnginePool.h"
#include "loudness/LoudnessAnalyzing.h"
#include "loudness/LoudnessProcessing.h"

#include <functional>

// Tag mode's job: measures the source when it has no current measurement, then has an engine write the
// loudness tags into the source itself. The job's destination, encoding and gain plan are not used.
class LoudnessTaggingService : public LoudnessProcessing {
public:
    LoudnessTaggingService(EnginePoolPtr engines, LoudnessAnalyzingPtr analyzer)
        : m_engines(std::move(engines))
        , m_analyzer(std::move(analyzer))
    {
    }

    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr& cancellation,
                                               const JobProgress& progress = {}) const override;

    // What a file's tags are to say, from its measurement and its album's; absent for a silent file.
    static std::optional<EngineTagSpec> specFor(const LoudnessMeasurement& measurement,
                                                const std::optional<AlbumGain>& album,
                                                const ProcessingSettings& settings);
    // The hidden copy a file is tagged through, beside it.
    static QString temporaryPathFor(const QString& path);

private:
    EnginePoolPtr m_engines;
    LoudnessAnalyzingPtr m_analyzer;
};
