#pragma once

#include "ffmpeg/FFmpegRunning.h"
#include "loudness/LoudnessAnalyzing.h"
#include "loudness/LoudnessProcessing.h"

class LoudnessProcessingService : public LoudnessProcessing {
public:
    LoudnessProcessingService(FFmpegRunningPtr runner, LoudnessAnalyzingPtr analyzer)
        : m_runner(std::move(runner))
        , m_analyzer(std::move(analyzer))
    {
    }

    Result<ProcessingResult, ProcessingFailure> process(const AudioFileItem& item, const QUrl& destination,
                                                        const OutputEncoding& encoding,
                                                        const ProcessingSettings& settings,
                                                        const CancellationTokenPtr& cancellation) const override;

private:
    FFmpegRunningPtr m_runner;
    LoudnessAnalyzingPtr m_analyzer;
};
