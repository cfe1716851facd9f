#include "loudness/NormalizationPlan.h"

#include <algorithm>
#include <cmath>

namespace {

// A file that ends this little short of the target still counts as reaching it.
constexpr double limitTolerance = 0.05;

} // namespace

NormalizationPlan NormalizationPlan::compute(const LoudnessMeasurement& measurement, double target,
                                             double truePeakCeiling, double limiterReduction)
{
    const double loudness = measurement.inputI;
    const double peak = measurement.inputTP;
    if (!std::isfinite(loudness) || !std::isfinite(peak)) {
        return {0, loudness, peak, false};
    }
    const double fullGain = target - loudness;
    const double peakAfterFullGain = fullGain + peak;
    if (peakAfterFullGain <= truePeakCeiling) {
        return {fullGain, target, peakAfterFullGain, false};
    }
    // The limiter keeps the peak at the ceiling; what it would have to take beyond its allowance comes off the gain.
    const double allowed = std::isfinite(limiterReduction) ? std::max(0.0, limiterReduction) : 0.0;
    if (peakAfterFullGain <= truePeakCeiling + allowed) {
        return {fullGain, target, truePeakCeiling, false, peakAfterFullGain - truePeakCeiling};
    }
    const double safeGain = truePeakCeiling + allowed - peak;
    return {safeGain, safeGain + loudness, truePeakCeiling, safeGain < fullGain - limitTolerance, allowed};
}

NormalizationPlan NormalizationPlan::raisedBy(double shortfall, double allowance) const
{
    const double room = allowance - limiterReduction;
    const double step = std::min(shortfall, room);
    if (!std::isfinite(step) || step == 0 || !std::isfinite(plannedGain)) {
        return *this;
    }
    NormalizationPlan raised = *this;
    raised.plannedGain += step;
    raised.limiterReduction = std::max(0.0, limiterReduction + step);
    return raised;
}

NormalizationPlan NormalizationPlan::withAlbumGain(const LoudnessMeasurement& measurement, const AlbumGain& album)
{
    return {album.gain, measurement.inputI + album.gain, measurement.inputTP + album.gain, album.isPeakLimited};
}

NormalizationPlan NormalizationPlan::of(const LoudnessMeasurement& measurement, const ProcessingSettings& settings,
                                        const std::optional<AlbumGain>& album)
{
    if (!std::isfinite(measurement.inputI)) {
        return {0, measurement.inputI, measurement.inputTP, false};
    }
    if (album) {
        return withAlbumGain(measurement, *album);
    }
    return compute(measurement, settings.effectiveTargetLUFS(), settings.truePeakCeiling,
                   allowanceFor(settings, album));
}

double NormalizationPlan::allowanceFor(const ProcessingSettings& settings, const std::optional<AlbumGain>& album)
{
    return album ? 0.0 : settings.effectiveLimiterAllowanceDB();
}

bool NormalizationPlan::isUnmeasurable() const
{
    return !std::isfinite(plannedLUFS);
}
