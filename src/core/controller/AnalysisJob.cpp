#include "controller/AnalysisJob.h"

#include <cmath>
#include <exception>

std::optional<AnalysisJob::Measured> AnalysisJob::measure(const LoudnessAnalyzing& service, double target,
                                                          double truePeak, const CancellationTokenPtr& token) const
{
    try {
        const std::optional<SourceStamp> stamp = SourceStamp::of(url.toLocalFile());
        const auto result = service.analyze(url, target, truePeak, token);
        // A reading that raced the cancel is dropped with the rest of the run.
        if (result && !token->isCancelled()) {
            return Measured{result.value(), stamp};
        }
    } catch (const std::exception&) {
        // A failed analysis is silent: the item stays unmeasured.
    }
    return std::nullopt;
}

void AnalysisJob::apply(const std::optional<Measured>& measured, AudioFileItem& item)
{
    if (measured) {
        item.measurement = measured->measurement;
        item.measuredStamp = measured->stamp;
        const double integrated = measured->measurement.inputI;
        item.measuredLUFS = std::isfinite(integrated) ? std::optional<double>(integrated) : std::nullopt;
    }
    if (item.status.kind() == ProcessingStatus::Kind::analyzing) {
        item.status = ProcessingStatus::ready();
    }
}
