#pragma once

#include "loudness/AudioRendering.h"
#include "loudness/LoudnessAnalyzing.h"
#include "loudness/LoudnessProcessing.h"
#include "loudness/NormalizationPlan.h"

#include <optional>

class RenderedFile;

class LoudnessProcessingService : public LoudnessProcessing {
public:
    // With `verifies`, the engine measures every normalised output before it is put in place and renders it again
    // until it holds the plan; without, nothing is verified.
    LoudnessProcessingService(AudioRenderingPtr renderer, LoudnessAnalyzingPtr analyzer, bool verifies = false)
        : m_renderer(std::move(renderer))
        , m_analyzer(std::move(analyzer))
        , m_verifies(verifies)
    {
    }

    // Beyond these a verified output ends as a warning.
    static constexpr double pcmLoudnessTolerance = 0.5;
    static constexpr double lossyLoudnessTolerance = 1.0;
    static constexpr double pcmPeakTolerance = 0.3;

    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr& cancellation,
                                               const JobProgress& progress = {}) const override;
    bool takesEngineTurns() const override { return m_renderer->takesEngineTurns(); }
    // A job of its own for `item`, planned here from its measurement.
    Result<ProcessingResult, JobError> process(const AudioFileItem& item, const QUrl& destination,
                                               const OutputEncoding& encoding, const ProcessingSettings& settings,
                                               const CancellationTokenPtr& cancellation,
                                               const JobProgress& progress = {}) const;

    // The sample rate a render asks for: the one chosen, or keptSampleRate for the source's own. The engine
    // moves it to one the codec takes (MP3 the MPEG rates, AAC up to 96 kHz, Opus 48 kHz).
    static constexpr int keptSampleRate = 0;
    static int outputSampleRate(SampleRateMode mode);

private:
    // The result of a verified render, from the engine's measurement of what it wrote: the numbers, the outcome
    // against the target and the plan, and the warnings.
    static void judge(const EngineRendered& written, const OutputEncoding& encoding, const ProcessingSettings& settings,
                      double allowance, const NormalizationPlan& plan, bool albumTrack, ProcessingResult& result);
    // Gives the rendered file the source's permissions and moves it into place (over the stale output the job
    // replaces, or beside what is there), while its name still leads to it; the path it was placed at.
    static Result<QString, JobError> placeRendered(const RenderedFile& rendered, const QString& sourcePath,
                                                   const QString& partPath, const QString& destinationPath,
                                                   const JobPlanner::Job& job);
    // Moves the rendered file into place without replacing anything, on the next free number when the
    // destination is taken; the path it was placed at.
    static Result<QString, JobError> place(const QString& partPath, const QString& destinationPath);
    // Moves the rendered file over `destinationPath`, an earlier output of the same source, while it is still as
    // `stale` says; otherwise as place().
    static Result<QString, JobError> placeOver(const QString& partPath, const QString& destinationPath,
                                               const JobPlanner::Job::Replacing& stale);
    // A video kept a video: VideoProcessing writes it, and it is placed as a render is.
    Result<ProcessingResult, JobError> processVideo(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                                    const CancellationTokenPtr& cancellation,
                                                    const JobProgress& progress) const;

    AudioRenderingPtr m_renderer;
    LoudnessAnalyzingPtr m_analyzer;
    bool m_verifies = false;
};
