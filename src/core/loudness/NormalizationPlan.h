#pragma once

#include "loudness/GainPlan.h"
#include "model/AlbumGain.h"
#include "model/LoudnessMeasurement.h"
#include "model/ProcessingSettings.h"

#include <optional>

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
    // The engine's plan of a job it measured itself, computed there by the same GainPlan.
    static NormalizationPlan fromGainPlan(const GainPlan& plan);
    GainPlan gainPlan() const { return {plannedGain, plannedLUFS, plannedTruePeak, isPeakLimited, limiterReduction}; }
    // A track of an album: the album's one gain, whatever the track's own loudness.
    static NormalizationPlan withAlbumGain(const LoudnessMeasurement& measurement, const AlbumGain& album);
    // A job's plan under `settings`: its album's gain for a track of `album`, else the target within the ceiling
    // and the limiter's allowance. The run, the dry run and the item sheet all take their gain from here.
    static NormalizationPlan of(const LoudnessMeasurement& measurement, const ProcessingSettings& settings,
                                const std::optional<AlbumGain>& album);
    // What the limiter may take off in such a job: nothing for an album track, whose tracks keep one gain.
    static double allowanceFor(const ProcessingSettings& settings, const std::optional<AlbumGain>& album);

    // No loudness to place (silence, shorter than one gating block, all below the absolute gate): no gain.
    bool isUnmeasurable() const;

    // The plan once more with the gain raised by `shortfall` dB, as far as the limiter's `allowance` still
    // has room: limiting costs a little loudness, which only a verified output shows. A negative shortfall
    // (an output over its plan) lowers the gain by as much.
    NormalizationPlan raisedBy(double shortfall, double allowance) const;

    bool operator==(const NormalizationPlan&) const = default;
};
