#pragma once

#include "loudness/AudioRendering.h"
#include "loudness/JobPlanner.h"
#include "loudness/JobProgress.h"
#include "model/ProcessingResult.h"
#include "model/ProcessingSettings.h"

// A video file written again in its own container: every audio track measured on its own and given its
// own gain to the target under the ceiling (one gain for all when albums are on: the file's tracks are
// its album), the other streams copied as they are, and every track measured in the output and
// corrected once where its true peak passes the ceiling.
class VideoProcessing {
public:
    explicit VideoProcessing(const AudioRendering& engine)
        : m_engine(engine)
    {
    }

    struct Written {
        ProcessingResult result;
        // The file the engine made: only its device and inode are set.
        EngineRendered identity;
    };

    // Writes the job's video into the hidden file `partPath`; a failure leaves nothing there.
    Result<Written, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                      const QString& partPath, const CancellationTokenPtr& cancellation,
                                      const JobProgress& progress) const;

    // A true peak this far past the ceiling in the output is corrected.
    static constexpr double peakTolerance = 0.1;

    // A track's measurement as an audio file's, against `target`.
    static LoudnessMeasurement measurementOf(const EngineTrack& track, double target);
    // The file's tracks as one album: their blocks gated together, their highest peak.
    static std::optional<AlbumGain> albumOf(const QList<EngineTrack>& tracks, const ProcessingSettings& settings);
    // `progress` from `from` to `from + width` as the part's own goes from 0 to 1.
    static JobProgress share(const JobProgress& progress, double from, double width);
    // The engine's counts of what it read as a fraction.
    static RenderProgressCallback bytesProgress(const JobProgress& progress);

private:
    const AudioRendering& m_engine;
};
