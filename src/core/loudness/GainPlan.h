#pragma once

#include <algorithm>
#include <cmath>

// The gain a file not in an album gets: its loudness brought to the target, its true peak held at the ceiling
// by the limiter's allowance and, past that, by a lower gain. Plain C++ so the controller and the engine plan
// with the same arithmetic (NormalizationPlan wraps it).
struct GainPlan {
    double gain = 0;
    double plannedLUFS = 0;
    double plannedTruePeak = 0;
    bool isPeakLimited = false;
    // What the limiter is planned to take off the peaks, in dB.
    double limiterReduction = 0;

    // A file that ends this little short of the target still counts as reaching it.
    static constexpr double limitTolerance = 0.05;

    // `allowance`: the most a true-peak limiter after the gain may take off; 0 keeps the gain linear. A loudness
    // or peak that is not finite (silence) plans no gain.
    static GainPlan toTarget(double loudness, double peak, double target, double truePeakCeiling, double allowance = 0)
    {
        if (!std::isfinite(loudness) || !std::isfinite(peak)) {
            return {0, loudness, peak, false};
        }
        const double fullGain = target - loudness;
        const double peakAfterFullGain = fullGain + peak;
        if (peakAfterFullGain <= truePeakCeiling) {
            return {fullGain, target, peakAfterFullGain, false};
        }
        // The limiter keeps the peak at the ceiling; what it would have to take beyond its allowance comes off
        // the gain.
        const double allowed = std::isfinite(allowance) ? std::max(0.0, allowance) : 0.0;
        if (peakAfterFullGain <= truePeakCeiling + allowed) {
            return {fullGain, target, truePeakCeiling, false, peakAfterFullGain - truePeakCeiling};
        }
        const double safeGain = truePeakCeiling + allowed - peak;
        return {safeGain, safeGain + loudness, truePeakCeiling, safeGain < fullGain - limitTolerance, allowed};
    }

    // No loudness to place (silence, shorter than one gating block, all below the absolute gate): no gain.
    bool isUnmeasurable() const { return !std::isfinite(plannedLUFS); }

    bool operator==(const GainPlan&) const = default;
};
