#include "controller/AnalysisJob.h"

#include "controller/ErrorTranslator.h"
#include "loudness/LoudnessAnalysisError.h"

#include <cmath>
#include <exception>

AnalysisJob::Answer AnalysisJob::measure(const LoudnessAnalyzing& service, double target,
                                         const CancellationTokenPtr& token, const AnalysisOptions& options,
                                         const JobProgress& progress) const
{
    try {
        const std::optional<SourceStamp> stamp = SourceStamp::of(url.toLocalFile());
        const auto result = service.analyze(url, target, options, token, progress);
        // A reading that raced the cancel is dropped with the rest of the run.
        if (token->isCancelled()) {
            return {};
        }
        if (result) {
            return {result.value(), stamp, std::nullopt, options.dualMono};
        }
        return {std::nullopt, std::nullopt, describeAnalysisFailure(result.error()), false,
                ProcessingError::fromAnalysis(result.error())};
    } catch (const std::exception& error) {
        return {std::nullopt, std::nullopt, QString::fromUtf8(error.what())};
    }
}

void AnalysisJob::apply(const Answer& answer, AudioFileItem& item)
{
    if (const std::optional<LoudnessMeasurement>& measurement = answer.measurement) {
        item.measurement = measurement;
        item.measuredStamp = answer.stamp;
        item.measuredDualMono = answer.dualMono;
        item.measuredLUFS =
            std::isfinite(measurement->inputI) ? std::optional<double>(measurement->inputI) : std::nullopt;
        item.analysisError.reset();
    } else if (answer.failure) {
        // A file that cannot be measured cannot be rendered either: failed, with the engine's reason in words.
        const FriendlyError friendly = ErrorTranslator::translate(
            answer.error.value_or(ProcessingError::analysisFailed(*answer.failure)), item.fileName());
        item.analysisError = friendly.message;
        item.errorDetails = friendly.details;
        // The engine's own trouble is not the file's: it stays ready for a later run.
        if (answer.error && answer.error->kind != ProcessingError::Kind::engineStopped &&
            answer.error->kind != ProcessingError::Kind::engineMissing) {
            item.status = ProcessingStatus::failed(friendly.message);
            return;
        }
    }
    if (item.status.kind() == ProcessingStatus::Kind::analyzing) {
        item.status = ProcessingStatus::ready();
    }
}
