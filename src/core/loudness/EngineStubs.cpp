// Placeholders until the engine lands; each returns a harmless value.
#include "loudness/AudioMetadata.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/LoudnessProcessingService.h"
#include "loudness/NormalizationPlan.h"
#include "loudness/OutputEncoding.h"

// The argument has no name because it is not read: each failure gives the same null string.
QString describeAnalysisFailure(const AnalysisFailure&)
{
    return {};
}

NormalizationPlan NormalizationPlan::compute(const LoudnessMeasurement&, double, double)
{
    // A value-initialised plan, so its members hold their defaults whatever the measurement,
    // target and ceiling are.
    return {};
}

OutputEncoding OutputEncoding::resolve(SourceAudioFormat, OutputFormatMode, OutputBitDepth, const QString&)
{
    return {};
}

std::optional<qint64> AudioMetadata::sampleRate(const QUrl&)
{
    // The same answer as for a file whose rate cannot be read, so callers take their path for an
    // absent rate.
    return std::nullopt;
}

QStringList LoudnessAnalysisService::arguments(const QString&, double, double)
{
    // A list with no elements, which differs from a list holding one empty string.
    return {};
}

Result<LoudnessMeasurement, AnalysisFailure> LoudnessAnalysisService::analyze(const QUrl&, double, double,
                                                                              const CancellationTokenPtr&) const
{
    // The result holds the failure alternative, so a caller that tests it gets no measurement.
    return AnalysisFailure(FFmpegError::binaryNotFound());
}

Result<ProcessingResult, ProcessingFailure> LoudnessProcessingService::process(const AudioFileItem&, const QUrl&,
                                                                               const OutputEncoding&,
                                                                               const ProcessingSettings&,
                                                                               const CancellationTokenPtr&) const
{
    // The job ends with the cancelled failure before a source is read or a destination written.
    return ProcessingFailure(ProcessingError::cancelled());
}
