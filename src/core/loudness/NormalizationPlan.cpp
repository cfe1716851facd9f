#include "loudness/NormalizationPlan.h"

#include <algorithm>
#include <cmath>

NormalizationPlan NormalizationPlan::compute(const LoudnessMeasurement& measurement, double target,
                                             double truePeakCeiling, double limiterReduction)
{
    return fromGainPlan(
        GainPlan::toTarget(measurement.inputI, measurement.inputTP, target, truePeakCeiling, limiterReduction));
}

NormalizationPlan NormalizationPlan::fromGainPlan(const GainPlan& plan)
{
    return {plan.gain, plan.plannedLUFS, plan.plannedTruePeak, plan.isPeakLimited, plan.limiterReduction};
}

// With an allowance of 3 dB and 2.5 already planned, a shortfall of 0.8 raises the gain by only
// 0.5. The planned loudness and peak stay as they were, so the goal does not move with the gain.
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
    // Tested before the album, so a silent track gets no gain even when its album has one.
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
