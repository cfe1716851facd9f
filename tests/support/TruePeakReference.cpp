#include "TruePeakReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace TruePeakReference {

namespace {

constexpr int phases = 64;
constexpr int half = 64; // input samples each side of the interpolated point
constexpr double beta = 12.0;
// A first pass on every 8th phase finds the stretches worth the full 64: with content under
// fs/2 its grid reads at most cos(pi/16), 0.17 dB, low, so nothing louder hides under 0.97 of it.
constexpr int coarseStep = 8;
constexpr double coarseMargin = 0.97;

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 200 && term > 1e-18 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// table[p][m]: the weight of sample i - half + 1 + m for the point p / phases past sample i.
const std::vector<std::array<double, 2 * half>>& table()
{
    static const auto weights = [] {
        std::vector<std::array<double, 2 * half>> t(phases);
        for (int p = 0; p < phases; ++p) {
            double sum = 0;
            for (int m = 0; m < 2 * half; ++m) {
                const double d = double(p) / phases + half - 1 - m; // from the sample to the point
                const double x = std::numbers::pi * d;
                const double sinc = d == 0 ? 1.0 : std::sin(x) / x;
                const double r = d / half;
                const double w = std::abs(r) < 1 ? besselI0(beta * std::sqrt(1 - r * r)) / besselI0(beta) : 0.0;
                t[std::size_t(p)][std::size_t(m)] = sinc * w;
                sum += sinc * w;
            }
            for (double& c : t[std::size_t(p)])
                c /= sum;
        }
        return t;
    }();
    return weights;
}

} // namespace

double truePeakDB(const TestSignals::Audio& audio)
{
    const auto& weights = table();
    const std::size_t frames = audio.frames();
    double best = 0;
    std::vector<double> line(frames + 2 * half, 0.0);
    std::vector<double> coarse(frames + 1, 0.0);
    for (std::size_t c = 0; c < audio.channels; ++c) {
        for (std::size_t n = 0; n < frames; ++n)
            line[n + half] = audio.samples[n * audio.channels + c];
        // Point i lies between samples i - 1 and i (i = 0: before the first sample).
        auto at = [&](std::size_t i, int p) {
            const double* x = line.data() + i; // x[m] is sample i - half + m
            double sum = 0;
            for (int m = 0; m < 2 * half; ++m)
                sum += weights[std::size_t(p)][std::size_t(m)] * x[m];
            return std::abs(sum);
        };
        double coarseBest = 0;
        for (std::size_t i = 0; i <= frames; ++i) {
            double local = 0;
            for (int p = 0; p < phases; p += coarseStep)
                local = std::max(local, at(i, p));
            coarse[i] = local;
            coarseBest = std::max(coarseBest, local);
        }
        for (std::size_t i = 0; i <= frames; ++i) {
            if (coarse[i] < coarseMargin * coarseBest)
                continue;
            for (int p = 0; p < phases; ++p)
                best = std::max(best, at(i, p));
        }
    }
    return best > 0 ? 20.0 * std::log10(best) : -std::numeric_limits<double>::infinity();
}

} // namespace TruePeakReference
