#pragma once

#include "engine/EnginePool.h"
#include "loudness/LoudnessAnalyzing.h"

// Measures files in the resident engines: decoded in-process there, no ffmpeg program, no log to read.
class LoudnessAnalysisService : public LoudnessAnalyzing {
public:
    explicit LoudnessAnalysisService(EnginePoolPtr engines)
        : m_engines(std::move(engines))
    {
    }

    Result<LoudnessMeasurement, JobError> analyze(const QUrl& fileURL, double target, const AnalysisOptions& options,
                                                  const CancellationTokenPtr& cancellation,
                                                  const JobProgress& progress = {}) const override;

    // The share of a file read, when its length is known.
    static std::optional<double> fractionRead(qint64 read, qint64 total);
    // The engine's frame counts as shares of the file for `progress`; nothing when no one listens.
    static EnginePool::Progress countsFor(const JobProgress& progress);

    // The record of one engine reading for the target in force; `targetOffset` = target − integrated.
    static LoudnessMeasurement measurementFor(const EngineMeasurement& reading, double target);
    // A video's measurement from its tracks (at least one): the first's, with all of them listed.
    static LoudnessMeasurement measurementOfTracks(const EngineTracks& tracks, double target);
    // An engine failure in the analysis's own terms.
    static JobError failureFor(const EngineFailure& failure);
    // MP4, MOV, Matroska and WebM by the name: their audio tracks are measured each.
    static bool isVideo(const QUrl& fileURL);

private:
    Result<LoudnessMeasurement, JobError> analyzeTracks(const QUrl& fileURL, double target,
                                                        const AnalysisOptions& options,
                                                        const CancellationTokenPtr& cancellation,
                                                        const JobProgress& progress) const;

    EnginePoolPtr m_engines;
};
