#include "loudness/LoudnessAnalysisService.h"

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

LoudnessMeasurement LoudnessAnalysisService::measurementFor(const EngineMeasurement& reading, double target)
{
    return {reading.integrated,          reading.truePeak,       reading.loudnessRange, reading.relativeThreshold,
            target - reading.integrated, reading.blockHistogram, reading.curve,         reading.momentaryMax,
            reading.shortTermMax,        reading.sampleRate,     reading.channels};
}

std::optional<double> LoudnessAnalysisService::fractionRead(qint64 read, qint64 total)
{
    if (total <= 0 || read < 0) {
        return std::nullopt;
    }
    // A header's length is an estimate; the count may run past it.
    return std::min(1.0, double(read) / double(total));
}

EnginePool::Progress LoudnessAnalysisService::countsFor(const JobProgress& progress)
{
    if (!progress) {
        return {};
    }
    return [progress](qint64 read, qint64 total) {
        if (const auto fraction = fractionRead(read, total)) {
            progress(*fraction);
        }
    };
}

AnalysisFailure LoudnessAnalysisService::failureFor(const EngineFailure& failure)
{
    switch (failure.kind) {
    case EngineFailure::Kind::engineMissing:
        return LoudnessAnalysisError::engineMissing();
    case EngineFailure::Kind::launchFailed:
        return LoudnessAnalysisError::engineMissing(failure.message);
    case EngineFailure::Kind::engineStopped:
        return LoudnessAnalysisError::engineEnded(failure.signal);
    case EngineFailure::Kind::engineUnresponsive:
        return LoudnessAnalysisError::engineSilent(failure.quietSeconds);
    case EngineFailure::Kind::cancelled:
        return LoudnessAnalysisError::cancelled();
    case EngineFailure::Kind::fileFailed:
        return LoudnessAnalysisError::unreadable(failure.code, failure.message);
    }
    return LoudnessAnalysisError::engineStopped();
}

Result<LoudnessMeasurement, AnalysisFailure> LoudnessAnalysisService::analyze(const QUrl& fileURL, double target,
                                                                              const AnalysisOptions& options,
                                                                              const CancellationTokenPtr& cancellation,
                                                                              const JobProgress& progress) const
{
    const auto reading = m_engines->measure({QFile::encodeName(fileURL.toLocalFile()), options.dualMono}, cancellation,
                                            countsFor(progress));
    if (!reading) {
        return failureFor(reading.error());
    }
    return measurementFor(reading.value(), target);
}
