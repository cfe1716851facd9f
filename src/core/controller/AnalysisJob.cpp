#include "controller/AnalysisJob.h"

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
        return {std::nullopt, std::nullopt, result.error()};
    } catch (const std::exception& error) {
        return {std::nullopt, std::nullopt, JobError::analysisFailed(QString::fromUtf8(error.what()))};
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
    } else if (const std::optional<JobError>& error = answer.error) {
        // A file that cannot be measured cannot be rendered either: failed, with the engine's reason.
        item.analysisError = error;
        // The engine's own trouble, or this process's, is not the file's: it stays ready for a later run.
        if (error->kind != JobError::Kind::engineStopped && error->kind != JobError::Kind::engineMissing &&
            error->kind != JobError::Kind::analysisFailed) {
            item.status = ProcessingStatus::failed(*error);
            return;
        }
    }
    if (item.status.kind() == ProcessingStatus::Kind::analyzing) {
        item.status = ProcessingStatus::ready();
    }
}
