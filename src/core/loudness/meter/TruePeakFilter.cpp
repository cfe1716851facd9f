#include "loudness/meter/TruePeakFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#define SONAVEL_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr int taps = TruePeakFilter::tapsPerPhase;
// The Kaiser window's shape: with 32 taps per phase the flattest response to 0.45 fs.
constexpr double kaiserBeta = 5.0;

// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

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

// The reference with Width 1, and the scalar rest of a vector kernel reading its table of
// Width-wide copies. samples[-(Taps - 1)] .. samples[count - 1] are readable; each interpolated
// phase q is sum over k of c[q][k] * samples[i - k], which lies Taps / 2 samples back.
template <int Phases, int Taps, int Width, bool Envelope>
float runRest(const float* samples, std::size_t count, const float* table, float peak, float* envelope)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float* newest = samples + i;
        float local = Envelope ? largerMagnitude(0.0f, newest[-Taps / 2]) : largerMagnitude(peak, *newest);
        for (int q = 0; q < Phases; ++q) {
            float sum = 0;
            for (int k = 0; k < Taps; ++k)
                sum += table[(q * Taps + k) * Width] * newest[-k];
            local = largerMagnitude(local, sum);
        }
        if constexpr (Envelope) {
            envelope[i] = local;
            peak = std::max(peak, local);
        } else {
            peak = local;
        }
    }
    return peak;
}

#ifdef SONAVEL_X86

// Two blocks of four outputs per step keep enough sums in flight to hide the add latency.
template <int Phases, int Taps, bool Envelope>
__attribute__((target("sse2"))) float runSse2(const float* samples, std::size_t count, const float* table, float peak,
                                              float* envelope)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 best = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const float* at = samples + i;
        // max(value, best) keeps best when value is NaN.
        __m128 lowPeak = best;
        __m128 highPeak = best;
        if constexpr (Envelope) {
            lowPeak = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(at - Taps / 2)), _mm_setzero_ps());
            highPeak = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(at + 4 - Taps / 2)), _mm_setzero_ps());
        } else {
            lowPeak = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(at)), lowPeak);
            highPeak = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(at + 4)), highPeak);
        }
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
                lowPeak = _mm_max_ps(_mm_andnot_ps(sign, low[q]), lowPeak);
                highPeak = _mm_max_ps(_mm_andnot_ps(sign, high[q]), highPeak);
            }
        }
        if constexpr (Envelope) {
            _mm_storeu_ps(envelope + i, lowPeak);
            _mm_storeu_ps(envelope + i + 4, highPeak);
        }
        best = _mm_max_ps(lowPeak, _mm_max_ps(highPeak, best));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, best);
    for (float lane : lanes)
        peak = std::max(peak, lane);
    return runRest<Phases, Taps, 4, Envelope>(samples + i, count - i, table, peak, envelope ? envelope + i : nullptr);
}

template <int Phases, int Taps, bool Envelope>
__attribute__((target("avx2,fma"))) float runAvx2(const float* samples, std::size_t count, const float* table,
                                                  float peak, float* envelope)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 best = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const float* at = samples + i;
        __m256 lowPeak = best;
        __m256 highPeak = best;
        if constexpr (Envelope) {
            lowPeak = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at - Taps / 2)), _mm256_setzero_ps());
            highPeak = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at + 8 - Taps / 2)), _mm256_setzero_ps());
        } else {
            lowPeak = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at)), lowPeak);
            highPeak = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at + 8)), highPeak);
        }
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
                lowPeak = _mm256_max_ps(_mm256_andnot_ps(sign, low[q]), lowPeak);
                highPeak = _mm256_max_ps(_mm256_andnot_ps(sign, high[q]), highPeak);
            }
        }
        if constexpr (Envelope) {
            _mm256_storeu_ps(envelope + i, lowPeak);
            _mm256_storeu_ps(envelope + i + 8, highPeak);
        }
        best = _mm256_max_ps(lowPeak, _mm256_max_ps(highPeak, best));
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, best);
    for (float lane : lanes)
        peak = std::max(peak, lane);
    return runRest<Phases, Taps, 8, Envelope>(samples + i, count - i, table, peak, envelope ? envelope + i : nullptr);
}

#endif

using Run = float (*)(const float*, std::size_t, const float*, float, float*);

template <int Phases, int Taps, bool Envelope> Run runFor(TruePeakKernel kernel)
{
    switch (kernel) {
#ifdef SONAVEL_X86
    case TruePeakKernel::sse2:
        return &runSse2<Phases, Taps, Envelope>;
    case TruePeakKernel::avx2:
        return &runAvx2<Phases, Taps, Envelope>;
#endif
    default:
        return &runRest<Phases, Taps, 1, Envelope>;
    }
}

template <bool Envelope> Run runFor(int factor, TruePeakKernel kernel)
{
    if (factor == 8)
        return runFor<7, taps, Envelope>(kernel);
    if (factor == 4)
        return runFor<3, taps, Envelope>(kernel);
    return runFor<1, taps, Envelope>(kernel);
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
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(low, high));
    for (float lane : lanes)
        largest = std::max(largest, lane);
#endif
    for (; i < count; ++i)
        largest = largerMagnitude(largest, samples[i]);
    return largest;
}

int TruePeakFilter::factorFor(double sampleRate)
{
    // Eight points between samples up to 192 kHz, where content reaches past 80 kHz: a limiter
    // that holds the grid's points at the ceiling pushes the crests between them, and on a 4x
    // grid those read up to 0.5 dB higher.
    if (sampleRate <= 192000)
        return 8;
    if (sampleRate <= 384000)
        return 4;
    return 2;
}

TruePeakFilter::TruePeakFilter(double sampleRate, TruePeakKernel kernel)
    : m_factor(factorFor(sampleRate))
    , m_kernel(kernel)
{
    if (!(sampleRate > 0))
        throw std::invalid_argument("true peak needs a positive rate");
    if (!truePeakKernelSupported(kernel))
        throw std::invalid_argument("this CPU cannot run the requested true-peak kernel");

    // Phase 0 of the polyphase filter is the input sample itself (the sinc is zero on every other
    // input sample), so only the phases between input samples are computed.
    const int filterLength = m_factor * taps + 1;
    m_history = std::size_t(taps - 1);
    m_delay = std::size_t(taps / 2);
    std::vector<double> design(std::size_t(m_factor - 1) * std::size_t(taps));
    const double middle = (filterLength - 1) / 2.0;
    const double windowScale = besselI0(kaiserBeta);
    for (int j = 0; j < filterLength; ++j) {
        const int phase = j % m_factor;
        if (phase == 0)
            continue;
        const double m = (j - middle) * std::numbers::pi / m_factor;
        const double sinc = std::sin(m) / m; // m is never 0 off phase 0
        const double r = (j - middle) / middle;
        const double kaiser = besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / windowScale;
        design[std::size_t((phase - 1) * taps + j / m_factor)] = sinc * kaiser;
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
    for (int q = 0; q + 1 < m_factor; ++q) {
        double magnitude = 0;
        for (int k = 0; k < taps; ++k)
            magnitude += std::abs(double(float(design[std::size_t(q * taps + k)])));
        // The kernels' float sums round a little on top.
        m_gainBound = std::max(m_gainBound, magnitude * (1.0 + 1e-4));
    }
    const std::size_t width = std::size_t(widthOf(kernel));
    m_coefficients.reserve(design.size() * width);
    for (double c : design)
        m_coefficients.insert(m_coefficients.end(), width, float(c));
    m_peakRun = runFor<false>(m_factor, kernel);
    m_envelopeRun = runFor<true>(m_factor, kernel);
}
