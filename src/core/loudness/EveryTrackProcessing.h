#pragma once

#include "loudness/AudioRendering.h"
#include "loudness/LoudnessProcessing.h"

// A video rendered to an audio format with every audio track as a file of its own. Each track is measured on its
// own (one read for all), planned on its own (the file's tracks one album when albums are on), and rendered,
// verified and placed as an audio file's render by `service`. The item keeps one result, a track per output.
class EveryTrackProcessing {
public:
    EveryTrackProcessing(const AudioRendering& engine, const LoudnessProcessing& service)
        : m_engine(engine)
        , m_service(service)
    {
    }

    // A track that fails fails the job, naming the track and the files already placed, which stay.
    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr& cancellation,
                                               const JobProgress& progress) const;

private:
    const AudioRendering& m_engine;
    const LoudnessProcessing& m_service;
};
