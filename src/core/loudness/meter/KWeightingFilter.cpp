#include "loudness/meter/KWeightingFilter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace {

using Biquad = KWeightingFilter::Biquad;

// Two doubles, one per channel: SSE2 on x86-64, NEON on AArch64, plain code elsewhere.
using Pair = double __attribute__((vector_size(16)));

constexpr std::size_t statePerChannel = 4;
constexpr int maxPairsPerPass = 4; // up to eight channels in one pass over the frames

// Transposed direct form II: y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y.
template <typename T> inline T biquad(const Biquad& f, T x, T& z1, T& z2)
{
    const T y = f.b0 * x + z1;
    z1 = f.b1 * x - f.a1 * y + z2;
    z2 = f.b2 * x - f.a2 * y;
    return y;
}

// A decaying filter reaches denormals within seconds of silence, and they are slow.
inline void flushTiny(double& value)
{
    if (std::fabs(value) < DBL_MIN)
        value = 0;
}

inline Pair loadPair(const double* at)
{
    Pair pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}

inline void storePair(double* at, Pair pair)
{
    std::memcpy(at, &pair, sizeof pair);
}

// Pairs of channels through both biquads, over every frame. `lanes` names the channel of each of
// the 2 × Pairs lanes; `state` holds z1 z2 w1 w2 per lane pair, two doubles each.
template <int Pairs>
void runPairs(const float* in, std::size_t channels, std::size_t frames, const std::size_t* lanes, const Biquad& s,
              const Biquad& h, double* state, Pair* sums)
{
    Pair z1[Pairs], z2[Pairs], w1[Pairs], w2[Pairs], acc[Pairs];
    std::size_t left[Pairs], right[Pairs];
    for (int p = 0; p < Pairs; ++p) {
        z1[p] = loadPair(state + 8 * p);
        z2[p] = loadPair(state + 8 * p + 2);
        w1[p] = loadPair(state + 8 * p + 4);
        w2[p] = loadPair(state + 8 * p + 6);
        acc[p] = Pair{0, 0};
        left[p] = lanes[2 * p];
        right[p] = lanes[2 * p + 1];
    }
    const Biquad shelf = s;
    const Biquad highPass = h;
    for (std::size_t n = 0; n < frames; ++n, in += channels) {
        for (int p = 0; p < Pairs; ++p) {
            const Pair x{double(in[left[p]]), double(in[right[p]])};
            const Pair y = biquad<Pair>(highPass, biquad<Pair>(shelf, x, z1[p], z2[p]), w1[p], w2[p]);
            acc[p] += y * y;
        }
    }
    for (int p = 0; p < Pairs; ++p) {
        storePair(state + 8 * p, z1[p]);
        storePair(state + 8 * p + 2, z2[p]);
        storePair(state + 8 * p + 4, w1[p]);
        storePair(state + 8 * p + 6, w2[p]);
        sums[p] = acc[p];
    }
}

// The coefficients libebur128 derives for any rate (its ebur128_init_filter), one biquad each.
Biquad highShelf(double rate)
{
    const double f0 = 1681.974450955533;
    const double gain = 3.999843853973347;
    const double q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// The RLB high-pass keeps libebur128's unnormalised numerator 1, -2, 1; the -0.691 in the
// loudness formula allows for it.
Biquad rlbHighPass(double rate)
{
    const double f0 = 38.13547087602444;
    const double q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

} // namespace

KWeightingFilter::KWeightingFilter(std::vector<double> weights, double sampleRate, Kernel kernel)
    : m_channels(weights.size())
    , m_kernel(kernel)
    , m_shelf(highShelf(sampleRate))
    , m_highPass(rlbHighPass(sampleRate))
{
    if (weights.empty() || !(sampleRate > 0))
        throw std::invalid_argument("K-weighting needs at least one channel and a positive rate");
    for (std::size_t c = 0; c < weights.size(); ++c) {
        if (weights[c] != 0) {
            m_active.push_back(c);
            m_weights.push_back(weights[c]);
        }
    }
    // An odd lane out repeats a channel at weight 0, so every pair reads real samples.
    if (kernel == Kernel::pairs && m_active.size() % 2 == 1) {
        m_active.push_back(m_active.back());
        m_weights.push_back(0);
    }
    m_state.assign(m_active.size() * statePerChannel, 0.0);
}

double KWeightingFilter::add(const float* interleaved, std::size_t frames)
{
    if (frames == 0 || m_active.empty())
        return 0;
    const double sum = m_kernel == Kernel::scalar ? addScalar(interleaved, frames) : addPairs(interleaved, frames);
    for (double& value : m_state)
        flushTiny(value);
    return sum;
}

double KWeightingFilter::addScalar(const float* interleaved, std::size_t frames)
{
    double total = 0;
    for (std::size_t i = 0; i < m_active.size(); ++i) {
        double* z = m_state.data() + i * statePerChannel;
        double sum = 0;
        const float* in = interleaved + m_active[i];
        for (std::size_t n = 0; n < frames; ++n, in += m_channels) {
            const double y = biquad<double>(m_highPass, biquad<double>(m_shelf, double(*in), z[0], z[1]), z[2], z[3]);
            sum += y * y;
        }
        total += m_weights[i] * sum;
    }
    return total;
}

double KWeightingFilter::addPairs(const float* interleaved, std::size_t frames)
{
    double total = 0;
    const std::size_t pairs = m_active.size() / 2;
    for (std::size_t first = 0; first < pairs; first += maxPairsPerPass) {
        const std::size_t count = std::min<std::size_t>(maxPairsPerPass, pairs - first);
        Pair sums[maxPairsPerPass];
        const std::size_t* lanes = m_active.data() + 2 * first;
        double* at = m_state.data() + 8 * first;
        switch (count) {
        case 1:
            runPairs<1>(interleaved, m_channels, frames, lanes, m_shelf, m_highPass, at, sums);
            break;
        case 2:
            runPairs<2>(interleaved, m_channels, frames, lanes, m_shelf, m_highPass, at, sums);
            break;
        case 3:
            runPairs<3>(interleaved, m_channels, frames, lanes, m_shelf, m_highPass, at, sums);
            break;
        default:
            runPairs<4>(interleaved, m_channels, frames, lanes, m_shelf, m_highPass, at, sums);
            break;
        }
        for (std::size_t p = 0; p < count; ++p) {
            const std::size_t lane = 2 * (first + p);
            total += m_weights[lane] * sums[p][0] + m_weights[lane + 1] * sums[p][1];
        }
    }
    return total;
}
