#include "loudness/meter/TruePeakKernel.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#define SONAVEL_X86 1
#include <immintrin.h>
#endif

namespace {

using TruePeakKernels::finePhases;
using TruePeakKernels::fineTaps;
constexpr int halfPairs = TruePeakKernels::halfTaps / 2;
constexpr int halfSpan = TruePeakKernels::halfTaps - 1;

// NaN never wins, so one damaged sample cannot hide the real peak.
inline float largerMagnitude(float peak, float value)
{
    const float magnitude = std::fabs(value);
    return magnitude > peak ? magnitude : peak;
}

// The references with Width 1, and the scalar rest of a vector kernel reading its Width-wide tables.
template <int Width> void halfRest(const float* samples, std::size_t count, const float* table, float* half)
{
    for (std::size_t j = 0; j < count; ++j) {
        const float* newest = samples + j;
        float sum = 0;
        for (int k = 0; k < halfPairs; ++k)
            sum += table[k * Width] * (newest[-k] + newest[k - halfSpan]);
        half[j] = sum;
    }
}

template <int Width>
float fineRest(const float* points, std::size_t count, const float* table, float* crests, float best)
{
    for (std::size_t m = 0; m < count; ++m) {
        const float* newest = points + m;
        float local = largerMagnitude(0.0f, newest[-4]);
        for (int p = 0; p < finePhases; ++p) {
            float sum = 0;
            for (int k = 0; k < fineTaps; ++k)
                sum += table[(p * fineTaps + k) * Width] * newest[-k];
            local = largerMagnitude(local, sum);
        }
        if (crests)
            crests[m] = local;
        best = std::max(best, local);
    }
    return best;
}

#ifdef SONAVEL_X86

// The start of the next block of `width` outputs in a vector kernel's rest, from `done` of `count`: whole blocks,
// then one last block overlapping what was done, so every point comes out of the same sums however a count is
// split. False when the scalar rest takes what is left (fewer than `width` outputs in all); `done` moves on.
inline bool nextBlock(std::size_t& done, std::size_t count, std::size_t width, std::size_t& at)
{
    at = done;
    if (done + width <= count) {
        done += width;
    } else if (done < count && count >= width) {
        at = count - width;
        done = count;
    } else {
        return false;
    }
    return true;
}

// The same loops over four or eight outputs at a time; two blocks per step keep enough sums in flight to
// hide the add latency. max(value, best) keeps best when value is NaN.
__attribute__((target("sse2"))) void halfSse2(const float* samples, std::size_t count, const float* table, float* half)
{
    constexpr int w = 4;
    std::size_t j = 0;
    for (; j + 2 * w <= count; j += 2 * w) {
        const float* at = samples + j;
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        for (int k = 0; k < halfPairs; ++k) {
            const __m128 c = _mm_loadu_ps(table + k * w);
            low = _mm_add_ps(_mm_mul_ps(c, _mm_add_ps(_mm_loadu_ps(at - k), _mm_loadu_ps(at + k - halfSpan))), low);
            high = _mm_add_ps(_mm_mul_ps(c, _mm_add_ps(_mm_loadu_ps(at + w - k), _mm_loadu_ps(at + w + k - halfSpan))),
                              high);
        }
        _mm_storeu_ps(half + j, low);
        _mm_storeu_ps(half + j + w, high);
    }
    for (std::size_t at = 0; nextBlock(j, count, w, at);) {
        const float* newest = samples + at;
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < halfPairs; ++k)
            sum = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(table + k * w),
                                        _mm_add_ps(_mm_loadu_ps(newest - k), _mm_loadu_ps(newest + k - halfSpan))),
                             sum);
        _mm_storeu_ps(half + at, sum);
    }
    halfRest<w>(samples + j, count - j, table, half + j);
}

__attribute__((target("sse2"))) float fineSse2(const float* points, std::size_t count, const float* table,
                                               float* crests, float best)
{
    constexpr int w = 4;
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 bestLanes = _mm_setzero_ps();
    std::size_t m = 0;
    for (; m + w <= count; m += w) {
        const float* at = points + m;
        __m128 sums[finePhases];
        for (auto& sum : sums)
            sum = _mm_setzero_ps();
        for (int k = 0; k < fineTaps; ++k) {
            const __m128 x = _mm_loadu_ps(at - k);
            for (int p = 0; p < finePhases; ++p)
                sums[p] = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(table + (p * fineTaps + k) * w), x), sums[p]);
        }
        __m128 local = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(at - 4)), _mm_setzero_ps());
        for (const auto& sum : sums)
            local = _mm_max_ps(_mm_andnot_ps(sign, sum), local);
        if (crests)
            _mm_storeu_ps(crests + m, local);
        bestLanes = _mm_max_ps(local, bestLanes);
    }
    alignas(16) float lanes[w];
    _mm_store_ps(lanes, bestLanes);
    for (float lane : lanes)
        best = std::max(best, lane);
    return fineRest<w>(points + m, count - m, table, crests ? crests + m : nullptr, best);
}

__attribute__((target("avx2,fma"))) void halfAvx2(const float* samples, std::size_t count, const float* table,
                                                  float* half)
{
    constexpr int w = 8;
    std::size_t j = 0;
    for (; j + 2 * w <= count; j += 2 * w) {
        const float* at = samples + j;
        __m256 low = _mm256_setzero_ps();
        __m256 high = _mm256_setzero_ps();
        for (int k = 0; k < halfPairs; ++k) {
            const __m256 c = _mm256_loadu_ps(table + k * w);
            low = _mm256_fmadd_ps(c, _mm256_add_ps(_mm256_loadu_ps(at - k), _mm256_loadu_ps(at + k - halfSpan)), low);
            high = _mm256_fmadd_ps(
                c, _mm256_add_ps(_mm256_loadu_ps(at + w - k), _mm256_loadu_ps(at + w + k - halfSpan)), high);
        }
        _mm256_storeu_ps(half + j, low);
        _mm256_storeu_ps(half + j + w, high);
    }
    for (std::size_t at = 0; nextBlock(j, count, w, at);) {
        const float* newest = samples + at;
        __m256 sum = _mm256_setzero_ps();
        for (int k = 0; k < halfPairs; ++k)
            sum = _mm256_fmadd_ps(_mm256_loadu_ps(table + k * w),
                                  _mm256_add_ps(_mm256_loadu_ps(newest - k), _mm256_loadu_ps(newest + k - halfSpan)),
                                  sum);
        _mm256_storeu_ps(half + at, sum);
    }
    halfRest<w>(samples + j, count - j, table, half + j);
}

__attribute__((target("avx2,fma"))) float fineAvx2(const float* points, std::size_t count, const float* table,
                                                   float* crests, float best)
{
    constexpr int w = 8;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 bestLanes = _mm256_setzero_ps();
    std::size_t m = 0;
    for (; m + w <= count; m += w) {
        const float* at = points + m;
        __m256 sums[finePhases];
        for (auto& sum : sums)
            sum = _mm256_setzero_ps();
        for (int k = 0; k < fineTaps; ++k) {
            const __m256 x = _mm256_loadu_ps(at - k);
            for (int p = 0; p < finePhases; ++p)
                sums[p] = _mm256_fmadd_ps(_mm256_loadu_ps(table + (p * fineTaps + k) * w), x, sums[p]);
        }
        __m256 local = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(at - 4)), _mm256_setzero_ps());
        for (const auto& sum : sums)
            local = _mm256_max_ps(_mm256_andnot_ps(sign, sum), local);
        if (crests)
            _mm256_storeu_ps(crests + m, local);
        bestLanes = _mm256_max_ps(local, bestLanes);
    }
    alignas(32) float lanes[w];
    _mm256_store_ps(lanes, bestLanes);
    for (float lane : lanes)
        best = std::max(best, lane);
    return fineRest<w>(points + m, count - m, table, crests ? crests + m : nullptr, best);
}

#endif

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

namespace TruePeakKernels {

int width(TruePeakKernel kernel)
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

HalfRun halfRunFor(TruePeakKernel kernel)
{
    switch (kernel) {
#ifdef SONAVEL_X86
    case TruePeakKernel::sse2:
        return &halfSse2;
    case TruePeakKernel::avx2:
        return &halfAvx2;
#endif
    default:
        return &halfRest<1>;
    }
}

FineRun fineRunFor(TruePeakKernel kernel)
{
    switch (kernel) {
#ifdef SONAVEL_X86
    case TruePeakKernel::sse2:
        return &fineSse2;
    case TruePeakKernel::avx2:
        return &fineAvx2;
#endif
    default:
        return &fineRest<1>;
    }
}

} // namespace TruePeakKernels
