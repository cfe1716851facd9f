#include "loudness/meter/TruePeakFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#define SONAVEL_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr int halfTaps = TruePeakFilter::halfTaps;
constexpr int fineTaps = TruePeakFilter::fineTaps;
using TruePeakKernels::finePhases;
// The Kaiser window's shape: with 96 taps flat within 0.01 dB to 0.47 fs, images 70 dB down.
constexpr double kaiserBeta = 8.0;
// The half-sample points the second stage reaches back over and ahead of the stretch it works on.
constexpr std::size_t fineReach = fineTaps / 2;

// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 200 && term > 1e-18 * sum; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

double sinc(double x)
{
    return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// The half-sample filter: c[k] weighs samples[j - k] for the point 47.5 samples back from samples[j].
std::array<double, halfTaps> halfSampleFilter()
{
    std::array<double, halfTaps> c{};
    double sum = 0;
    for (int k = 0; k < halfTaps; ++k) {
        const double d = halfTaps / 2 - 0.5 - k;
        const double r = d / (halfTaps / 2);
        c[std::size_t(k)] =
            sinc(d) * besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(kaiserBeta);
        sum += c[std::size_t(k)];
    }
    // Unity gain at DC, so a slow full-scale wave does not read a few thousandths of a dB over its samples.
    for (double& v : c)
        v /= sum;
    return c;
}

// Solves a small dense system in place by Gaussian elimination with partial pivoting.
template <std::size_t N> std::array<double, N> solve(std::array<std::array<double, N>, N> a, std::array<double, N> b)
{
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t pivot = i;
        for (std::size_t r = i + 1; r < N; ++r)
            if (std::abs(a[r][i]) > std::abs(a[pivot][i]))
                pivot = r;
        std::swap(a[i], a[pivot]);
        std::swap(b[i], b[pivot]);
        for (std::size_t r = 0; r < N; ++r) {
            if (r == i)
                continue;
            const double f = a[r][i] / a[i][i];
            for (std::size_t c = i; c < N; ++c)
                a[r][c] -= f * a[i][c];
            b[r] -= f * b[i];
        }
    }
    for (std::size_t i = 0; i < N; ++i)
        b[i] /= a[i][i];
    return b;
}

// The fine phase p (1..7) of the second stage: the taps on points[m - k] that best give, in the least-squares
// sense over all that lies under fs/2 (a quarter of the half-sample points' rate), the point p/8 of the way
// back from points[m - 3] to points[m - 4].
std::array<double, fineTaps> finePhase(int p)
{
    const double band = std::numbers::pi / 2; // fs/2 on the half-sample points
    const double delay = fineTaps / 2 - 1 + double(p) / (finePhases + 1);
    auto integral = [band](double m) { return m == 0 ? band : std::sin(band * m) / m; };
    std::array<std::array<double, fineTaps>, fineTaps> normal{};
    std::array<double, fineTaps> right{};
    for (int l = 0; l < fineTaps; ++l) {
        for (int k = 0; k < fineTaps; ++k)
            normal[std::size_t(l)][std::size_t(k)] = integral(k - l);
        right[std::size_t(l)] = integral(l - delay);
    }
    std::array<double, fineTaps> taps = solve(normal, right);
    double sum = 0;
    for (double v : taps)
        sum += v;
    for (double& v : taps)
        v /= sum;
    return taps;
}

// How far a filter's output strays from the straight line between the two samples around its position:
// with r its weights less that line's, sum r[k] x[k] = alpha x[N-1] - beta (x[N-1] - x[N-2]) plus the
// second differences x[k] - 2 x[k+1] + x[k+2] weighed by b[k] (summing r twice), so it strays at most
// bend times the largest second difference inside its reach plus (level - 1) times the largest sample.
// On smooth material that is far less than the sum of the weights' magnitudes.
struct Straying {
    double bend = 0;
    double level = 1;
};

Straying strayingOf(const std::vector<double>& weights)
{
    std::size_t first = 0;
    std::size_t last = weights.size();
    while (first < last && weights[first] == 0)
        ++first;
    while (last > first && weights[last - 1] == 0)
        --last;
    std::vector<double> r(weights.begin() + std::ptrdiff_t(first), weights.begin() + std::ptrdiff_t(last));
    if (r.size() < 2)
        return {}; // a sample itself
    double sum = 0;
    double moment = 0;
    for (std::size_t k = 0; k < r.size(); ++k) {
        sum += r[k];
        moment += double(k) * r[k];
    }
    // The line through the two samples around the weights' centre, which leaves beta next to nothing.
    const double at = std::clamp(moment / sum, 0.0, double(r.size()) - 1.000001);
    const std::size_t base = std::size_t(at);
    r[base] -= 1 - (at - double(base));
    r[base + 1] -= at - double(base);
    Straying straying;
    double once = 0;
    double twice = 0;
    for (std::size_t k = 0; k + 1 < r.size(); ++k) {
        once += r[k];
        twice += once;
        if (k + 2 < r.size())
            straying.bend += std::abs(twice);
    }
    once += r.back();
    // |x[N-1] - x[N-2]| is at most twice the largest sample.
    straying.level = 1 + std::abs(once) + 2 * std::abs(twice);
    return straying;
}

#ifdef SONAVEL_X86
// The largest of `largest` and four lanes.
float largestLane(__m128 lanes, float largest)
{
    alignas(16) float values[4];
    _mm_store_ps(values, lanes);
    for (float value : values)
        largest = std::max(largest, value);
    return largest;
}
#endif

// The filter's coefficients and the bounds drawn from them depend on nothing but the kernel's width:
// worked out once, on first use, and shared by every filter.
struct Constants {
    double gainBound = 1;
    double fineBound = 1;
    double levelBound = 1;
    double bendBound = 0;
    double fineLevelBound = 1;
    double fineBendBound = 0;
    // Per kernel: each coefficient repeated over its width.
    std::array<std::vector<float>, 3> half;
    std::array<std::vector<float>, 3> fine;
};

Constants workOutConstants()
{
    Constants out;
    const std::array<double, halfTaps> half = halfSampleFilter();
    std::array<std::array<double, fineTaps>, finePhases> fine{};
    for (int p = 0; p < finePhases; ++p)
        fine[std::size_t(p)] = finePhase(p + 1);

    // The bounds on what any point can reach, from the magnitudes of the coefficients (as rounded to
    // float, with a little on top for the kernels' float sums).
    double halfBound = 0;
    for (double c : half)
        halfBound += std::abs(double(float(c)));
    out.fineBound = 1;
    for (const auto& phase : fine) {
        double sum = 0;
        for (double c : phase)
            sum += std::abs(double(float(c)));
        out.fineBound = std::max(out.fineBound, sum);
    }
    // Each fine point in terms of the samples: its taps fall alternately on samples (points 2t) and on
    // half-sample points (2t + 1, the one after samples[t], over samples[t - 47] to samples[t + 48]).
    out.gainBound = std::max(1.0, halfBound);
    // The most any point strays from the line between its samples, and any fine point from the line
    // between its half-sample points.
    Straying straying;
    Straying fineStraying;
    auto strayAlso = [](Straying& most, const std::vector<double>& weights) {
        const Straying more = strayingOf(weights);
        most.bend = std::max(most.bend, more.bend);
        most.level = std::max(most.level, more.level);
    };
    // The coefficients as the kernels hold them.
    auto asFloats = [](const auto& coefficients) {
        std::vector<double> rounded;
        for (double c : coefficients)
            rounded.push_back(float(c));
        return rounded;
    };
    strayAlso(straying, asFloats(half));
    for (const auto& phase : fine)
        strayAlso(fineStraying, asFloats(phase));
    for (const auto& phase : fine) {
        for (int parity = 0; parity < 2; ++parity) {
            std::vector<double> onSamples(2 * halfTaps + 2);
            const int m = 2 * halfTaps + parity;
            for (int k = 0; k < fineTaps; ++k) {
                const int point = m - k;
                const double weight = float(phase[std::size_t(k)]);
                if (point % 2 == 0) {
                    onSamples[std::size_t(point / 2)] += weight;
                } else {
                    for (int j = 0; j < halfTaps; ++j)
                        onSamples[std::size_t(point / 2 + halfTaps / 2 - j)] += weight * float(half[std::size_t(j)]);
                }
            }
            double sum = 0;
            for (double c : onSamples)
                sum += std::abs(c);
            out.gainBound = std::max(out.gainBound, sum);
            strayAlso(straying, onSamples);
        }
    }
    out.gainBound *= 1.0 + 1e-4;
    out.fineBound *= 1.0 + 1e-4;
    // The kernels' float sums stray from the exact ones by far less than 1e-4 of the weights' magnitudes.
    out.bendBound = straying.bend * (1.0 + 1e-4);
    out.levelBound = straying.level + 1e-4 * out.gainBound;
    out.fineBendBound = fineStraying.bend * (1.0 + 1e-4);
    out.fineLevelBound = fineStraying.level + 1e-4 * out.fineBound;

    for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2}) {
        const std::size_t width = std::size_t(TruePeakKernels::width(kernel));
        std::vector<float>& halfTable = out.half[std::size_t(kernel)];
        std::vector<float>& fineTable = out.fine[std::size_t(kernel)];
        for (int k = 0; k < halfTaps / 2; ++k)
            halfTable.insert(halfTable.end(), width, float(half[std::size_t(k)]));
        for (const auto& phase : fine)
            for (double v : phase)
                fineTable.insert(fineTable.end(), width, float(v));
    }
    return out;
}

const Constants& constants()
{
    static const Constants shared = workOutConstants();
    return shared;
}

} // namespace

float TruePeakFilter::largestMagnitude(const float* samples, std::size_t count)
{
    float largest = 0;
    std::size_t i = 0;
#ifdef SONAVEL_X86
    // SSE2 is part of every x86-64 CPU. max(value, best) keeps best when value is NaN.
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 low = _mm_setzero_ps();
    __m128 high = _mm_setzero_ps();
    for (; i + 8 <= count; i += 8) {
        low = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(samples + i)), low);
        high = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(samples + i + 4)), high);
    }
    // The last few in fours, the final four overlapping what was read (a maximum minds no repeats).
    if (count >= 4) {
        for (; i + 4 <= count; i += 4)
            low = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(samples + i)), low);
        if (i < count)
            high = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(samples + count - 4)), high);
        i = count;
    }
    largest = largestLane(_mm_max_ps(low, high), largest);
#endif
    for (; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        largest = magnitude > largest ? magnitude : largest;
    }
    return largest;
}

float TruePeakFilter::largestBend(const float* samples, std::size_t count)
{
    float largest = 0;
    std::size_t j = 1;
#ifdef SONAVEL_X86
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 best = _mm_setzero_ps();
    for (; j + 5 <= count; j += 4) {
        const __m128 mid = _mm_loadu_ps(samples + j);
        const __m128 bend =
            _mm_sub_ps(_mm_add_ps(_mm_loadu_ps(samples + j - 1), _mm_loadu_ps(samples + j + 1)), _mm_add_ps(mid, mid));
        best = _mm_max_ps(_mm_andnot_ps(sign, bend), best);
    }
    largest = largestLane(best, largest);
#endif
    for (; j + 1 < count; ++j) {
        const float bend = std::fabs((samples[j - 1] + samples[j + 1]) - (samples[j] + samples[j]));
        largest = bend > largest ? bend : largest;
    }
    return largest;
}

int TruePeakFilter::factorFor(double)
{
    return pointsPerSample;
}

double TruePeakFilter::gridAllowance()
{
    const double half = std::numbers::pi / (2.0 * pointsPerSample);
    return 1.0 / (1.0 - half * half / 2.0);
}

TruePeakFilter::TruePeakFilter(double sampleRate, TruePeakKernel kernel)
    : m_kernel(kernel)
{
    if (!(sampleRate > 0))
        throw std::invalid_argument("true peak needs a positive rate");
    if (!truePeakKernelSupported(kernel))
        throw std::invalid_argument("this CPU cannot run the requested true-peak kernel");

    // Output i covers samples[s] to samples[s + 1], s = i - delay: the half-sample points from s - 2 to
    // s + 2 take samples[s - 49] to samples[s + 50].
    m_delay = halfTaps / 2 + 2;
    m_history = halfTaps + 3;

    const Constants& c = constants();
    m_gainBound = c.gainBound;
    m_fineBound = c.fineBound;
    m_levelBound = c.levelBound;
    m_bendBound = c.bendBound;
    m_fineLevelBound = c.fineLevelBound;
    m_fineBendBound = c.fineBendBound;
    m_half = c.half[std::size_t(kernel)].data();
    m_fine = c.fine[std::size_t(kernel)].data();
    m_halfRun = TruePeakKernels::halfRunFor(kernel);
    m_fineRun = TruePeakKernels::fineRunFor(kernel);
    m_halfPoints.assign(block + fineReach, 0.0f);
    m_points.assign(2 * (block + fineReach), 0.0f);
    m_crests.assign(2 * block, 0.0f);
    m_pieces.assign(2 + spanFrames / block, 0.0f);
    m_bends.assign(m_pieces.size(), 0.0f);
}

void TruePeakFilter::boundStretches(const float* samples, std::size_t count) const
{
    m_span = samples;
    m_spanCount = count;
    // Piece k covers samples[(k - 2) * block] on, the first two the history (which reaches less than two).
    for (std::size_t k = 0; k < 2 + (count + block - 1) / block; ++k) {
        m_pieces[k] = largestMagnitude(samples + pieceFrom(k), std::size_t(pieceTo(k) - pieceFrom(k)));
        m_bends[k] = -1; // worked out when needed
    }
}

std::ptrdiff_t TruePeakFilter::pieceFrom(std::size_t piece) const
{
    return std::max((std::ptrdiff_t(piece) - 2) * std::ptrdiff_t(block), -std::ptrdiff_t(m_history));
}

std::ptrdiff_t TruePeakFilter::pieceTo(std::size_t piece) const
{
    return std::min((std::ptrdiff_t(piece) - 1) * std::ptrdiff_t(block), std::ptrdiff_t(m_spanCount));
}

float TruePeakFilter::bendOf(std::size_t piece) const
{
    if (m_bends[piece] < 0) {
        // The second differences centred on the piece's samples, each reading one either side.
        const std::ptrdiff_t before = std::max(pieceFrom(piece) - 1, -std::ptrdiff_t(m_history));
        const std::ptrdiff_t after = std::min(pieceTo(piece) + 1, std::ptrdiff_t(m_spanCount));
        m_bends[piece] = after > before ? largestBend(m_span + before, std::size_t(after - before)) : 0.0f;
    }
    return m_bends[piece];
}

bool TruePeakFilter::crests(const float* samples, std::size_t count, float threshold, std::size_t stretch) const
{
    // Nothing interpolated can pass the threshold when the samples it reaches over, times the largest
    // gain of any point, stay under it; nor, on smooth material, when the larger of the two samples around
    // a point, with what the point can stray from the line between them, does.
    const double loudest = loudestAround(stretch);
    if (!(loudest * m_gainBound > double(threshold)))
        return false;
    const double stray = loudest * (m_levelBound - 1) + double(bendAround(stretch)) * m_bendBound;
    // Output i lies between samples[i - delay()] and the one after: in pieces of `piece` outputs, only
    // those whose own samples can pass are worked out, in runs of such pieces.
    const float* own = samples - std::ptrdiff_t(m_delay);
    if (!(double(largestMagnitude(own, count + 1)) + stray > double(threshold)))
        return false;
    std::fill(m_crests.begin(), m_crests.begin() + std::ptrdiff_t(2 * count), 0.0f);
    auto passes = [&](std::size_t from) {
        const std::size_t length = std::min(piece, count - from);
        return double(largestMagnitude(own + from, length + 1)) + stray > double(threshold);
    };
    bool worked = false;
    for (std::size_t from = 0; from < count; from += piece) {
        if (!passes(from))
            continue;
        std::size_t to = from + piece;
        while (to < count && passes(to))
            to += piece;
        to = std::min(to, count);
        workOut(samples, from, to, threshold);
        worked = true;
        from = to;
    }
    return worked;
}

void TruePeakFilter::workOut(const float* samples, std::size_t from, std::size_t to, float threshold) const
{
    // Half-sample points t in [from, to + 4): the one after samples[t - 52].
    const std::size_t halves = to + fineReach;
    m_halfRun(samples - fineReach + from, halves - from, m_half, m_halfPoints.data() + from);
    // Points at two per sample, from samples[-52] (point 0) to the half-sample point after samples[count - 49].
    float* points = m_points.data();
    const float* first = samples - std::ptrdiff_t(m_delay) - 2;
    std::size_t t = from;
#ifdef SONAVEL_X86
    for (; t + 4 <= halves; t += 4) {
        const __m128 x = _mm_loadu_ps(first + t);
        const __m128 h = _mm_loadu_ps(m_halfPoints.data() + t);
        _mm_storeu_ps(points + 2 * t, _mm_unpacklo_ps(x, h));
        _mm_storeu_ps(points + 2 * t + 4, _mm_unpackhi_ps(x, h));
    }
#endif
    for (; t < halves; ++t) {
        points[2 * t] = first[t];
        points[2 * t + 1] = m_halfPoints[t];
    }
    // The fine points between them reach at most m_fineBound over the largest point they use, and stray
    // from the line between their two points by what the points' second differences allow: checked over
    // short runs, so only the crests near the threshold are worked out.
    const float* fine = points + 2 * fineReach;
    for (std::size_t m = 2 * from; m < 2 * to; m += fineRun) {
        const std::size_t length = std::min(fineRun, 2 * to - m);
        // Where a point itself passes, the run is worked out without a bound.
        const double around = largestMagnitude(fine + m - 4, length + 1);
        if (!(around > double(threshold))) {
            const float* reached = fine + m - (fineTaps - 1);
            const double loudest = largestMagnitude(reached, length + fineTaps - 1);
            if (!(loudest * m_fineBound > double(threshold)))
                continue;
            const double stray = loudest * (m_fineLevelBound - 1) +
                                 double(largestBend(reached, length + fineTaps - 1)) * m_fineBendBound;
            if (!(around + stray > double(threshold)))
                continue;
        }
        m_fineRun(fine + m, length, m_fine, m_crests.data() + m, 0.0f);
    }
}

float TruePeakFilter::loudestAround(std::size_t stretch) const
{
    // The stretch and the two pieces before it: its own samples and more than the history it reaches back over.
    return std::max(std::max(m_pieces[stretch], m_pieces[stretch + 1]), m_pieces[stretch + 2]);
}

float TruePeakFilter::bendAround(std::size_t stretch) const
{
    return std::max(std::max(bendOf(stretch), bendOf(stretch + 1)), bendOf(stretch + 2));
}

float TruePeakFilter::peak(const float* samples, std::size_t count, float peak) const
{
    for (std::size_t span = 0; span < count; span += spanFrames) {
        const std::size_t spanCount = std::min(spanFrames, count - span);
        boundStretches(samples + span, spanCount);
        for (std::size_t first = 0; first < spanCount; first += block) {
            const std::size_t length = std::min(block, spanCount - first);
            const float* at = samples + span + first;
            if (crests(at, length, peak, first / block))
                for (std::size_t m = 0; m < 2 * length; ++m)
                    peak = m_crests[m] > peak ? m_crests[m] : peak;
            // The samples themselves, whether or not the points between them could pass: the piece that
            // covers them holds their largest magnitude.
            peak = std::max(peak, m_pieces[first / block + 2]);
        }
    }
    return peak;
}

bool TruePeakFilter::envelope(const float* samples, std::size_t count, float threshold, float* envelope) const
{
    bool worked = false;
    for (std::size_t span = 0; span < count; span += spanFrames) {
        const std::size_t spanCount = std::min(spanFrames, count - span);
        boundStretches(samples + span, spanCount);
        for (std::size_t first = 0; first < spanCount; first += block) {
            const std::size_t length = std::min(block, spanCount - first);
            float* out = envelope + span + first;
            if (!crests(samples + span + first, length, threshold, first / block)) {
                std::fill(out, out + length, 0.0f);
                continue;
            }
            worked = true;
            for (std::size_t i = 0; i < length; ++i)
                out[i] = std::max(m_crests[2 * i], m_crests[2 * i + 1]);
        }
    }
    return worked;
}
