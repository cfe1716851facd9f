#pragma once

#include "loudness/AudioRendering.h"
#include "loudness/LoudnessAnalyzing.h"
#include "loudness/LoudnessProcessing.h"
#include "loudness/NormalizationPlan.h"

#include <functional>
#include <optional>

class LoudnessProcessingService : public LoudnessProcessing {
public:
    // `verifier` measures every normalised output before it is put in place; without one nothing is verified.
    LoudnessProcessingService(AudioRenderingPtr renderer, LoudnessAnalyzingPtr analyzer,
                              LoudnessAnalyzingPtr verifier = nullptr)
        : m_renderer(std::move(renderer))
        , m_analyzer(std::move(analyzer))
        , m_verifier(std::move(verifier))
    {
    }

    // Test seam: called with the temporary file's path after each render, before it is verified.
    void setRenderedFileHook(std::function<void(const QString& partPath)> hook)
    {
        m_renderedFileHook = std::move(hook);
    }

    // A lossy output whose true peak exceeds the ceiling by more than this is rendered once more.
    static constexpr double lossyPeakTolerance = 0.1;
    // At most this many times, each measured again: under a limiter the encoder's overshoot does not follow
    // the ceiling one for one.
    static constexpr int maxLossyCorrections = 2;
    // With the limiter, an output this far under its planned loudness is rendered again with the gain raised by
    // the difference, at most `maxLimiterRaises` times: limiting takes a little loudness off.
    static constexpr double limiterShortfallTolerance = 0.2;
    static constexpr int maxLimiterRaises = 2;
    // Beyond these a verified output ends as a warning.
    static constexpr double pcmLoudnessTolerance = 0.5;
    static constexpr double lossyLoudnessTolerance = 1.0;
    static constexpr double pcmPeakTolerance = 0.3;
    // Peaks that pass the ceiling by more than this where the limiter's allowance ran out lower the gain.
    static constexpr double limiterExcessTolerance = 0.05;
    // A limiter that took off less than this counts as idle.
    static constexpr double limiterIdleDB = 0.05;

    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr& cancellation,
                                               const JobProgress& progress = {}) const override;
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
    // How one render is limited: absent, not at all.
    struct Limiting {
        double ceilingDBTP = 0;
        double allowanceDB = 0;
    };
    // Renders into the hidden file `partPath` beside the destination; a conversion has no gain. What the
    // container could not keep of the source (its cover, its channels) goes into `notices`, when given;
    // `took` receives the most the limiter took off. Where the peaks asked the limiter for more than its
    // allowance, the file is rendered once more with the gain lowered by the difference, so the ceiling holds
    // and the allowance too; `lowered` receives by how much (0 when the allowance sufficed); `written` what the engine
    // reports of the file it made.
    std::optional<JobError> render(const QString& sourcePath, const QString& partPath, int sampleRate,
                                   const OutputEncoding& encoding, double gainDB,
                                   const std::optional<Limiting>& limiting, const CancellationTokenPtr& cancellation,
                                   const JobProgress& progress, QList<JobWarning>* notices = nullptr,
                                   double* took = nullptr, double* lowered = nullptr,
                                   EngineRendered* written = nullptr) const;
    // Moves the rendered file into place without replacing anything, on the next free number when the
    // destination is taken; the path it was placed at.
    static Result<QString, JobError> place(const QString& partPath, const QString& destinationPath);
    // Moves the rendered file over `destinationPath`, an earlier output of the same source, while it is still as
    // `stale` says; otherwise as place().
    static Result<QString, JobError> placeOver(const QString& partPath, const QString& destinationPath,
                                               const JobPlanner::Job::Replacing& stale);
    // Measures the rendered file; a correcting render when a lossy output overshoots its ceiling, and with the
    // limiter up to two raised ones when it lands short of its planned loudness. `took`: the limiter's share of
    // the render in place, updated by every render made here.
    std::optional<JobError> verify(const QString& partPath, const QString& sourcePath, int sampleRate,
                                   const OutputEncoding& encoding, const ProcessingSettings& settings, double allowance,
                                   const NormalizationPlan& plan, bool albumTrack, ProcessingResult& result,
                                   double& took, EngineRendered& written, const CancellationTokenPtr& cancellation,
                                   const JobProgress& progress) const;
    static std::optional<JobError> createParentDirectory(const QString& destinationPath);

    AudioRenderingPtr m_renderer;
    LoudnessAnalyzingPtr m_analyzer;
    LoudnessAnalyzingPtr m_verifier;
    std::function<void(const QString&)> m_renderedFileHook;
};
