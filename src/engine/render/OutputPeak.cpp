#include "render/OutputPeak.h"

#include <algorithm>
#include <cmath>

namespace {

// How far under the expected peak the meter starts looking: the limiter, a resampler and dither move the peaks
// far less. An output that still peaks under it is measured from its file.
constexpr double floorMarginDB = 1.0;
// The meter's interpolation gains at most this much on any signal (the sum of its taps' magnitudes, with room):
// what it can make of the rounding's half a step.
constexpr double interpolationGain = 16.0;
// The gain in float, its product and the meter's own float arithmetic, relative to the peak.
constexpr double relativeSlack = 1e-5;
// Over this the quantiser may clip, which no gain alone explains.
constexpr double clipLevel = 0.99;

} // namespace

OutputPeak OutputPeak::of(const RenderSpec& spec, bool linear, int outputBits)
{
    if (!spec.sourceTruePeakDBTP || !std::isfinite(*spec.sourceTruePeakDBTP)) {
        return {};
    }
    double expected = *spec.sourceTruePeakDBTP + spec.gainDB;
    if (spec.limiter) {
        expected = std::min(expected, spec.limiter->ceilingDBTP);
    }
    OutputPeak peak;
    if (linear && spec.peakOfTheseFrames && outputBits > 0) {
        const double step = std::ldexp(1.0, 1 - outputBits);
        const double bound = std::pow(10.0, expected / 20) * (1 + relativeSlack) + interpolationGain * 0.5 * step;
        if (bound < clipLevel) {
            peak.derivedDBTP = 20 * std::log10(bound);
            return peak;
        }
    }
    peak.floorDBTP = expected - floorMarginDB;
    return peak;
}
