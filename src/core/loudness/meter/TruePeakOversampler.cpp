#include "loudness/meter/TruePeakOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#define SONAVEL_X86 1
#include <immintrin.h>
#endif

namespace {

// 49 taps over the oversampled rate, as in BS.1770-4 Annex 2 and libebur128.
constexpr int filterLength = 49;

int widthOf(TruePeakKernel kernel)
{
    switch (kernel) {
    case TruePeakKernel::scalar:
        return 1;
    case TruePeakKernel::sse2:
        return 4;
    case TruePeakKernel::avx2:
        return 8;
    }
    return 1;
}

// NaN never wins, so one damaged sample cannot hide the real peak.
inline float largerMagnitude(float peak, float value)
{
    const float magnitude = std::fabs(value);
    return magnitude > peak ? magnitude : peak;
}

// The reference. samples[-(Taps - 1)] .. samples[count - 1] are readable; each interpolated
// phase q is sum over k of c[q][k] * samples[i - k].
template <int Phases, int Taps>
float runScalar(const float* samples, std::size_t count, const float* coefficients, float peak)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float* newest = samples + i;
        peak = largerMagnitude(peak, *newest);
        for (int q = 0; q < Phases; ++q) {
            const float* c = coefficients + q * Taps;
            float sum = 0;
            for (int k = 0; k < Taps; ++k)
                sum += c[k] * newest[-k];
            peak = largerMagnitude(peak, sum);
        }
    }
    return peak;
}

// The scalar rest of a vector kernel, reading its coefficient table of `Width`-wide copies.
template <int Phases, int Taps, int Width>
float runRest(const float* samples, std::size_t count, const float* table, float peak)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float* newest = samples + i;
        peak = largerMagnitude(peak, *newest);
        for (int q = 0; q < Phases; ++q) {
            float sum = 0;
            for (int k = 0; k < Taps; ++k)
                sum += table[(q * Taps + k) * Width] * newest[-k];
            peak = largerMagnitude(peak, sum);
        }
    }
    return peak;
}

#ifdef SONAVEL_X86

// Two blocks of four outputs per step keep enough sums in flight to hide the add latency.
template <int Phases, int Taps>
__attribute__((target("sse2"))) float runSse2(const float* samples, std::size_t count, const float* table, float peak)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 best = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const float* at = samples + i;
        // max(value, best) keeps best when value is NaN.
        best = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(at)), best);
        best = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(at + 4)), best);
        if constexpr (Phases > 0) {
            __m128 low[Phases];
            __m128 high[Phases];
            for (int q = 0; q < Phases; ++q)
                low[q] = high[q] = _mm_setzero_ps();
            for (int k = 0; k < Taps; ++k) {
                const __m128 a = _mm_loadu_ps(at - k);
                const __m128 b = _mm_loadu_ps(at + 4 - k);
                for (int q = 0; q < Phases; ++q) {
                    const __m128 c = _mm_loadu_ps(table + (q * Taps + k) * 4);
                    low[q] = _mm_add_ps(low[q], _mm_mul_ps(c, a));
                    high[q] = _mm_add_ps(high[q], _mm_mul_ps(c, b));
                }
            }
            for (int q = 0; q < Phases; ++q) {
                best = _mm_max_ps(_mm_andnot_ps(sign, low[q]), best);
                best = _mm_max_ps(_mm_andnot_ps(sign, high[q]), best);
            }
        }
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, best);
    for (float lane : lanes)
        peak = std::max(peak, lane);
    return runRest<Phases, Taps, 4>(samples + i, count - i, table, peak);
}

template <int Phases, int Taps>
__attribute__((target("avx2,fma"))) float runAvx2(const float* samples, std::size_t count, const float* table,
                                                  float peak)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 best = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const float* at = samples + i;
        best = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at)), best);
        best = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at + 8)), best);
        if constexpr (Phases > 0) {
            __m256 low[Phases];
            __m256 high[Phases];
            for (int q = 0; q < Phases; ++q)
                low[q] = high[q] = _mm256_setzero_ps();
            for (int k = 0; k < Taps; ++k) {
                const __m256 a = _mm256_loadu_ps(at - k);
                const __m256 b = _mm256_loadu_ps(at + 8 - k);
                for (int q = 0; q < Phases; ++q) {
                    const __m256 c = _mm256_loadu_ps(table + (q * Taps + k) * 8);
                    low[q] = _mm256_fmadd_ps(c, a, low[q]);
                    high[q] = _mm256_fmadd_ps(c, b, high[q]);
                }
            }
            for (int q = 0; q < Phases; ++q) {
                best = _mm256_max_ps(_mm256_andnot_ps(sign, low[q]), best);
                best = _mm256_max_ps(_mm256_andnot_ps(sign, high[q]), best);
            }
        }
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, best);
    for (float lane : lanes)
        peak = std::max(peak, lane);
    return runRest<Phases, Taps, 8>(samples + i, count - i, table, peak);
}

#endif

template <int Phases, int Taps> auto runFor(TruePeakKernel kernel)
{
    switch (kernel) {
#ifdef SONAVEL_X86
    case TruePeakKernel::sse2:
        return &runSse2<Phases, Taps>;
    case TruePeakKernel::avx2:
        return &runAvx2<Phases, Taps>;
#endif
    default:
        return &runScalar<Phases, Taps>;
    }
}

} // namespace

bool truePeakKernelSupported(TruePeakKernel kernel)
{
    switch (kernel) {
    case TruePeakKernel::scalar:
        return true;
#ifdef SONAVEL_X86
    case TruePeakKernel::sse2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case TruePeakKernel::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    default:
        return false;
    }
}

TruePeakKernel bestTruePeakKernel()
{
    for (TruePeakKernel kernel : {TruePeakKernel::avx2, TruePeakKernel::sse2})
        if (truePeakKernelSupported(kernel))
            return kernel;
    return TruePeakKernel::scalar;
}

int TruePeakOversampler::factorFor(double sampleRate)
{
    if (sampleRate < 96000)
        return 4;
    if (sampleRate < 192000)
        return 2;
    return 1;
}

TruePeakOversampler::TruePeakOversampler(std::size_t channels, double sampleRate, TruePeakKernel kernel)
    : m_channels(channels)
    , m_factor(factorFor(sampleRate))
    , m_kernel(kernel)
    , m_peaks(channels, 0.0f)
{
    if (channels == 0 || !(sampleRate > 0))
        throw std::invalid_argument("true peak needs at least one channel and a positive rate");
    if (!truePeakKernelSupported(kernel))
        throw std::invalid_argument("this CPU cannot run the requested true-peak kernel");

    // Phase 0 of the polyphase filter is the input sample itself (the sinc is zero on every other
    // input sample), so only the phases between input samples are computed.
    const int taps = m_factor > 1 ? (filterLength - 1) / m_factor : 0;
    m_history = taps > 0 ? std::size_t(taps - 1) : 0;
    std::vector<double> design(std::size_t(m_factor - 1) * std::size_t(taps));
    const double middle = (filterLength - 1) / 2.0;
    for (int j = 0; j < filterLength; ++j) {
        const int phase = j % m_factor;
        if (phase == 0)
            continue;
        const double m = (j - middle) * std::numbers::pi / m_factor;
        const double sinc = std::sin(m) / m; // m is never 0 off phase 0
        const double hann = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * j / (filterLength - 1)));
        design[std::size_t((phase - 1) * taps + j / m_factor)] = sinc * hann;
    }
    // Unity gain at DC in every phase, so a slow full-scale wave does not read a few
    // thousandths of a dB over its samples.
    for (int q = 0; q + 1 < m_factor; ++q) {
        double sum = 0;
        for (int k = 0; k < taps; ++k)
            sum += design[std::size_t(q * taps + k)];
        for (int k = 0; k < taps; ++k)
            design[std::size_t(q * taps + k)] /= sum;
    }
    const std::size_t width = std::size_t(widthOf(kernel));
    m_coefficients.reserve(design.size() * width);
    for (double c : design)
        m_coefficients.insert(m_coefficients.end(), width, float(c));

    switch (m_factor) {
    case 4:
        m_run = runFor<3, 12>(kernel);
        break;
    case 2:
        m_run = runFor<1, 24>(kernel);
        break;
    default:
        m_run = runFor<0, 0>(kernel);
        break;
    }
    m_lines.assign(channels * (m_history + chunkFrames), 0.0f);
}

void TruePeakOversampler::addFrames(const float* interleaved, std::size_t frames)
{
    const std::size_t stride = m_history + chunkFrames;
    while (frames > 0) {
        const std::size_t count = std::min(frames, chunkFrames);
        for (std::size_t c = 0; c < m_channels; ++c) {
            float* line = m_lines.data() + c * stride;
            float* fresh = line + m_history;
            const float* in = interleaved + c;
            for (std::size_t i = 0; i < count; ++i)
                fresh[i] = in[i * m_channels];
            m_peaks[c] = m_run(fresh, count, m_coefficients.data(), m_peaks[c]);
            // The newest samples become the history of the next chunk.
            std::memmove(line, line + count, m_history * sizeof(float));
        }
        interleaved += count * m_channels;
        frames -= count;
    }
}

double TruePeakOversampler::peak(std::size_t channel) const
{
    return m_peaks.at(channel);
}

double TruePeakOversampler::peak() const
{
    return *std::max_element(m_peaks.begin(), m_peaks.end());
}
