#include "loudness/LoudnessAnalysisService.h"

#include <QFile>

using namespace Qt::StringLiterals;

LoudnessMeasurement LoudnessAnalysisService::measurementFor(const EngineMeasurement& reading, double target)
{
    return {reading.integrated,          reading.truePeak,      reading.loudnessRange, reading.relativeThreshold,
            target - reading.integrated, reading.blockHistogram};
}

AnalysisFailure LoudnessAnalysisService::failureFor(const EngineFailure& failure)
{
    switch (failure.kind) {
    case EngineFailure::Kind::engineMissing:
        return FFmpegError::binaryNotFound();
    case EngineFailure::Kind::launchFailed:
        return FFmpegError::launchFailed(failure.message);
    case EngineFailure::Kind::engineStopped:
        return LoudnessAnalysisError::engineStopped();
    case EngineFailure::Kind::cancelled:
        return LoudnessAnalysisError::cancelled();
    case EngineFailure::Kind::fileFailed:
        return LoudnessAnalysisError::unreadable(failure.code + u": "_s + failure.message);
    }
    return LoudnessAnalysisError::engineStopped();
}

Result<LoudnessMeasurement, AnalysisFailure>
LoudnessAnalysisService::analyze(const QUrl& fileURL, double target, double truePeak,
                                 const CancellationTokenPtr& cancellation) const
{
    return analyzeWith(fileURL, target, truePeak, AnalysisOptions{}, cancellation);
}

Result<LoudnessMeasurement, AnalysisFailure>
LoudnessAnalysisService::analyzeWith(const QUrl& fileURL, double target, double /*truePeak*/,
                                     const AnalysisOptions& options, const CancellationTokenPtr& cancellation) const
{
    const auto reading = m_engines->measure(QFile::encodeName(fileURL.toLocalFile()),
                                            EngineMeasureOptions{options.dualMono}, cancellation);
    if (!reading) {
        return failureFor(reading.error());
    }
    return measurementFor(reading.value(), target);
}
