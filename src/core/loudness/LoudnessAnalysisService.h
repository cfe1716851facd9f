#pragma once

#include "ffmpeg/FFmpegRunning.h"
#include "loudness/LoudnessAnalyzing.h"

class LoudnessAnalysisService : public LoudnessAnalyzing {
public:
    explicit LoudnessAnalysisService(FFmpegRunningPtr runner)
        : m_runner(std::move(runner))
    {
    }

    // The nine arguments of the measuring pass.
    static QStringList arguments(const QString& filePath, double target, double truePeak);

    Result<LoudnessMeasurement, AnalysisFailure> analyze(const QUrl& fileURL, double target, double truePeak,
                                                         const CancellationTokenPtr& cancellation) const override;

private:
    FFmpegRunningPtr m_runner;
};
