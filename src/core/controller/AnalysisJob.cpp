#include "controller/AnalysisJob.h"

#include <cmath>
#include <exception>

std::optional<LoudnessMeasurement> AnalysisJob::measure(const LoudnessAnalyzing& service, double target,
                                                        double truePeak, const CancellationTokenPtr& token) const
{
    try {
        const auto result = service.analyze(url, target, truePeak, token);
        // A reading that raced the cancel is dropped with the rest of the run.
        if (result && !token->isCancelled()) {
            return result.value();
        }
    } catch (const std::exception&) {
        // A failed analysis is silent: the item stays unmeasured.
    }
    return std::nullopt;
}

void AnalysisJob::apply(const std::optional<LoudnessMeasurement>& measurement, AudioFileItem& item)
{
    if (measurement) {
        item.measurement = measurement;
        item.measuredLUFS =
            std::isfinite(measurement->inputI) ? std::optional<double>(measurement->inputI) : std::nullopt;
    }
    // A processing run owns the status of the items it renders.
    if (item.status.kind() != ProcessingStatus::Kind::processing) {
        item.status = ProcessingStatus::ready();
    }
}
