#pragma once

#include <cstddef>

// The inner loops the true-peak filter can run; `scalar` is the reference the others must match.
enum class TruePeakKernel {
    scalar,
    sse2,
    avx2, // with FMA
};

// Whether this CPU can run `kernel`.
bool truePeakKernelSupported(TruePeakKernel kernel);
// The fastest kernel this CPU runs.
TruePeakKernel bestTruePeakKernel();

// TruePeakFilter's two stages, for each kernel. Their coefficient tables hold every coefficient
// repeated truePeakKernelWidth() times.
namespace TruePeakKernels {

// The half-sample filter's taps (symmetric: folded into halfTaps / 2 pairs), the fine stage's taps and
// its points between two half-sample points.
constexpr int halfTaps = 96;
constexpr int fineTaps = 8;
constexpr int finePhases = 7;

int width(TruePeakKernel kernel);

// half[j] = sum over k < halfTaps / 2 of c[k] * (samples[j - k] + samples[j - halfTaps + 1 + k]) for j in
// [0, count): the point halfTaps / 2 - 0.5 samples back from samples[j].
using HalfRun = void (*)(const float* samples, std::size_t count, const float* coefficients, float* half);
// For m in [0, count) over points at two per sample: the largest magnitude of points[m - 4] and of
// the finePhases points interpolated between it and points[m - 3], each sum over k < fineTaps of
// c[p][k] * points[m - k]. Stored in crests[m] when crests is not null; returns the largest of
// them and `best`. NaN never wins.
using FineRun = float (*)(const float* points, std::size_t count, const float* coefficients, float* crests, float best);

HalfRun halfRunFor(TruePeakKernel kernel);
FineRun fineRunFor(TruePeakKernel kernel);

} // namespace TruePeakKernels
