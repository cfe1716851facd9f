#pragma once

#include "model/AlbumGain.h"
#include "model/LoudnessMeasurement.h"

struct NormalizationPlan {
    double plannedGain = 0;
    double plannedLUFS = 0;
    double plannedTruePeak = 0;
    bool isPeakLimited = false;
    // What the true-peak limiter is planned to take off the peaks, in dB; 0 when it has nothing to do.
    double limiterReduction = 0;

    // `limiterReduction`: the most a true-peak limiter after the gain may take off; 0 keeps the gain linear.
    static NormalizationPlan compute(const LoudnessMeasurement& measurement, double target, double truePeakCeiling,
                                     double limiterReduction = 0);
    // A track of an album: the album's one gain, whatever the track's own loudness.
    static NormalizationPlan withAlbumGain(const LoudnessMeasurement& measurement, const AlbumGain& album);

    // The plan once more with the gain raised by `shortfall` dB, as far as the limiter's `allowance` still
    // has room: limiting costs a little loudness, which only a verified output shows. A negative shortfall
    // (an output over its plan) lowers the gain by as much.
    NormalizationPlan raisedBy(double shortfall, double allowance) const;

    bool operator==(const NormalizationPlan&) const = default;
};
