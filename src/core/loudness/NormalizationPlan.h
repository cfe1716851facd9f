#pragma once

#include "model/LoudnessMeasurement.h"

struct NormalizationPlan {
    double plannedGain = 0;
    double plannedLUFS = 0;
    double plannedTruePeak = 0;
    bool isPeakLimited = false;

    static NormalizationPlan compute(const LoudnessMeasurement& measurement, double target, double truePeakCeiling);

    bool operator==(const NormalizationPlan&) const = default;
};
