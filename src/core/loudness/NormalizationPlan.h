#pragma once

#include "model/AlbumGain.h"
#include "model/LoudnessMeasurement.h"

struct NormalizationPlan {
    double plannedGain = 0;
    double plannedLUFS = 0;
    double plannedTruePeak = 0;
    bool isPeakLimited = false;

    static NormalizationPlan compute(const LoudnessMeasurement& measurement, double target, double truePeakCeiling);
    // A track of an album: the album's one gain, whatever the track's own loudness.
    static NormalizationPlan withAlbumGain(const LoudnessMeasurement& measurement, const AlbumGain& album);

    bool operator==(const NormalizationPlan&) const = default;
};
