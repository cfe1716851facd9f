#include "render/CorrectiveRenders.h"

#include <algorithm>
#include <cmath>

namespace {

// The gain raised by `shortfall` dB as far as the limiter's allowance still has room; a negative shortfall (an
// output over its plan) lowers it by as much.
bool raise(double shortfall, double allowance, double& gain, double& reduction)
{
    const double step = std::min(shortfall, allowance - reduction);
    if (!std::isfinite(step) || step == 0 || !std::isfinite(gain)) {
        return false;
    }
    gain += step;
    reduction = std::max(0.0, reduction + step);
    return true;
}

bool asksForAnother(double shortfall, int raises)
{
    return shortfall > CorrectiveRenders::limiterShortfallTolerance ||
           (raises > 0 && -shortfall > CorrectiveRenders::limiterShortfallTolerance);
}

} // namespace

std::optional<RenderError> CorrectiveRenders::run(const Plan& plan, bool verify, const Render& render,
                                                  const Measure& measure, Ended& ended)
{
    const double allowance = plan.allowanceDB;
    double gain = plan.gainDB;
    double reduction = plan.limiterReductionDB;
    double limiterCeiling = plan.ceilingDBTP;
    std::optional<double> limiter = allowance > 0 ? std::optional(limiterCeiling) : std::nullopt;
    ended = {};
    ended.plannedLUFS = plan.plannedLUFS;

    // One render; where its limiter ran out of allowance, one more with the gain lowered by the excess, so the
    // ceiling holds and the allowance too. `lowering` receives by how much (0 when the allowance sufficed).
    const auto renderAt = [&](double at, std::optional<double> ceiling,
                              double& lowering) -> std::optional<RenderError> {
        lowering = 0;
        for (int attempt = 0;; ++attempt) {
            Take take;
            ++ended.renders;
            if (auto error = render(at - lowering, ceiling, take)) {
                return error;
            }
            if (ceiling) {
                ended.limiterReductionDB = take.limiterReductionDB;
            }
            const double excess = ceiling ? take.limiterExcessDB : 0.0;
            if (attempt > 0 || !(excess > limiterExcessTolerance)) {
                return std::nullopt;
            }
            lowering = excess + 0.01;
        }
    };
    // A render at the gain in force; an allowance that ran out takes the gain down and is used up.
    const auto renderLimited = [&]() -> std::optional<RenderError> {
        double lowered = 0;
        if (auto error = renderAt(gain, limiter, lowered)) {
            return error;
        }
        if (lowered > 0) {
            gain -= lowered;
            reduction = allowance;
        }
        return std::nullopt;
    };

    double first = 0;
    if (auto error = renderAt(gain, limiter, first)) {
        return error;
    }
    if (first > 0) {
        gain -= first;
        ended.plannedLUFS -= first;
        reduction = allowance;
        ended.firstLoweringDB = first;
    }
    ended.gainDB = gain;
    if (!verify) {
        return std::nullopt;
    }
    int raises = 0;
    int corrections = 0;
    for (;;) {
        Heard heard;
        if (auto error = measure(heard)) {
            return error;
        }
        ended.heard = heard;
        // The encoder's own overshoot is known only now: take it off.
        const double overshoot = heard.truePeak - plan.ceilingDBTP;
        if (corrections < maxLossyCorrections && plan.lossy && std::isfinite(overshoot) &&
            overshoot > lossyPeakTolerance) {
            ++corrections;
            if (allowance > 0 && ended.limiterReductionDB >= limiterIdleDB) {
                // The limiter holds the peaks at its ceiling whatever the gain: it is its ceiling that goes down.
                limiterCeiling -= overshoot;
                limiter = limiterCeiling;
                if (auto error = renderLimited()) {
                    return error;
                }
            } else {
                // An idle limiter would stay idle under a lower ceiling: the gain goes down, the limiter stays on
                // guard.
                gain -= overshoot;
                ended.plannedLUFS -= overshoot;
                double lowered = 0;
                if (auto error = renderAt(gain, limiter, lowered)) {
                    return error;
                }
                gain -= lowered;
                ended.plannedLUFS -= lowered;
                ended.loweredToCeiling = true;
            }
            ended.gainDB = gain;
            continue;
        }
        // Limiting took a little loudness too: raise the gain by what is missing, within the allowance. A raise
        // that overshot (the gating moved) is taken back by as much, within the same two renders.
        const double shortfall = ended.plannedLUFS - heard.integrated;
        if (allowance > 0 && raises < maxLimiterRaises && std::isfinite(shortfall) &&
            asksForAnother(shortfall, raises) && raise(shortfall, allowance, gain, reduction)) {
            ++raises;
            if (auto error = renderLimited()) {
                return error;
            }
            ended.gainDB = gain;
            continue;
        }
        return std::nullopt;
    }
}
