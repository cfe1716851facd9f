#pragma once

#include "render/RenderError.h"

#include <functional>
#include <optional>

// The renders of one normalised file until its written output holds the plan: each output is measured; a
// limited one short of its planned loudness is rendered again with the gain raised (at most twice, within the
// allowance), and a lossy one whose encoder pushed the peaks over the ceiling is rendered again under a lower
// ceiling or gain (at most twice). Plain logic over two callbacks, so the policy is tested without libav.
class CorrectiveRenders {
public:
    // A lossy output whose true peak exceeds the ceiling by more than this is rendered once more.
    static constexpr double lossyPeakTolerance = 0.1;
    // At most this many times, each measured again: under a limiter the encoder's overshoot does not follow
    // the ceiling one for one.
    static constexpr int maxLossyCorrections = 2;
    // With the limiter, an output this far under its planned loudness is rendered again with the gain raised by
    // the difference, at most `maxLimiterRaises` times: limiting takes a little loudness off.
    static constexpr double limiterShortfallTolerance = 0.2;
    static constexpr int maxLimiterRaises = 2;
    // Peaks that pass the ceiling by more than this where the limiter's allowance ran out lower the gain.
    static constexpr double limiterExcessTolerance = 0.05;
    // A limiter that took off less than this counts as idle.
    static constexpr double limiterIdleDB = 0.05;

    struct Plan {
        double gainDB = 0;
        double plannedLUFS = 0;
        // What the plan leaves to the limiter, in dB, of its `allowanceDB`.
        double limiterReductionDB = 0;
        double ceilingDBTP = -1;
        // 0: no limiter, the gain stays linear.
        double allowanceDB = 0;
        // MP3, AAC, Opus: the encoder moves the peaks, so only a decode of the file shows them.
        bool lossy = false;
    };
    // What one render reports.
    struct Take {
        // The most the limiter took off, and how far the peaks passed its ceiling beyond the allowance.
        double limiterReductionDB = 0;
        double limiterExcessDB = 0;
    };
    // What a measurement of the written output reads.
    struct Heard {
        double integrated = 0;
        double truePeak = 0;
    };
    // Renders the file afresh (replacing an earlier try) at `gainDB`, under a limiter at `limiterCeilingDBTP`
    // with the plan's allowance when given.
    using Render =
        std::function<std::optional<RenderError>(double gainDB, std::optional<double> limiterCeilingDBTP, Take& take)>;
    // Measures the output of the last render.
    using Measure = std::function<std::optional<RenderError>(Heard& heard)>;

    // Where the renders ended.
    struct Ended {
        double gainDB = 0;
        double plannedLUFS = 0;
        // The last render's limiter.
        double limiterReductionDB = 0;
        // The first render's peaks asked the limiter for more than its allowance: the gain came down by this.
        double firstLoweringDB = 0;
        // A lossy correction lowered the gain under an idle limiter: the output is held by the ceiling.
        bool loweredToCeiling = false;
        int renders = 0;
        Heard heard;
    };

    // Renders, then (when `verify`) measures and corrects. Without `verify` one render (two when its limiter ran
    // out of allowance) and no measurement.
    static std::optional<RenderError> run(const Plan& plan, bool verify, const Render& render, const Measure& measure,
                                          Ended& ended);
};
