#include "loudness/NormalizationPlan.h"

#include <cmath>

namespace {

// A file that ends this little short of the target still counts as reaching it.
constexpr double limitTolerance = 0.05;

} // namespace

NormalizationPlan NormalizationPlan::compute(const LoudnessMeasurement& measurement, double target,
                                             double truePeakCeiling)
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
    const double safeGain = truePeakCeiling - peak;
    return {safeGain, safeGain + loudness, truePeakCeiling, safeGain < fullGain - limitTolerance};
}

NormalizationPlan NormalizationPlan::withAlbumGain(const LoudnessMeasurement& measurement, const AlbumGain& album)
{
    return {album.gain, measurement.inputI + album.gain, measurement.inputTP + album.gain, album.isPeakLimited};
}
