#pragma once

#include "loudness/meter/TruePeakKernel.h"

#include <cstddef>
#include <vector>

// The interpolation the meter and the limiter share, with its kernels, so what the limiter holds is
// what the meter reads. Two stages: a half-sample Kaiser-windowed sinc of 96 taps, flat within 0.01 dB
// up to 0.47 fs, then a least-squares fit of 8 taps from those half-sample points to 16 points per
// sample. Content near 0.47 fs (bright noise, hi-hats, the consonants of speech) reads as it is: a
// shorter filter that rolls off from 0.45 fs lets a limiter hold such peaks 0.1 dB and more over its
// ceiling. On 16 points a crest between two of them rises at most gridAllowance() over them.
// Stretches whose samples cannot interpolate past a threshold skip the work: the sample peak bounds
// both stages, the half-sample points bound the second. On smooth material the samples' second
// differences bound them far more tightly: a point strays from the line between its two samples by at
// most a fixed multiple of the largest second difference it reaches over.
class TruePeakFilter {
public:
    static constexpr int halfTaps = TruePeakKernels::halfTaps;
    static constexpr int fineTaps = TruePeakKernels::fineTaps;
    static constexpr int pointsPerSample = 2 * (TruePeakKernels::finePhases + 1);

    TruePeakFilter(double sampleRate, TruePeakKernel kernel);

    static int factorFor(double sampleRate);
    // The largest magnitude among samples[0..count), 0 for none; NaN never wins.
    static float largestMagnitude(const float* samples, std::size_t count);
    // The largest magnitude of the second differences samples[j - 1] - 2 samples[j] + samples[j + 1], 0 < j <
    // count - 1, 0 for none; NaN never wins.
    static float largestBend(const float* samples, std::size_t count);
    // How far (as a ratio) a signal under fs/2 can crest over the larger of the two points around it:
    // x'' is at most (pi fs)^2 times its peak, and a crest lies within 1/32 of a sample of a point.
    static double gridAllowance();

    int factor() const { return pointsPerSample; }
    TruePeakKernel kernel() const { return m_kernel; }
    // Earlier samples an interpolated value reaches back over: samples[-history()] must be readable.
    std::size_t history() const { return m_history; }
    // Input samples the interpolated values lag the newest sample by.
    std::size_t delay() const { return m_delay; }

    // The largest of `peak` and the magnitudes of samples[0..count) and of the points interpolated
    // delay() samples back from each of them.
    float peak(const float* samples, std::size_t count, float peak) const;

    // envelope[i]: the largest magnitude over the stretch from samples[i - delay()] to just before
    // samples[i - delay() + 1], interpolated points included, where that passes `threshold`; where
    // it does not, some value at or under it. NaN never wins. False when nothing could pass: then all 0.
    bool envelope(const float* samples, std::size_t count, float threshold, float* envelope) const;

private:
    // The largest magnitude of each stretch of `block` samples of a span, and of the history before it;
    // their largest second differences when asked for.
    void boundStretches(const float* samples, std::size_t count) const;
    std::ptrdiff_t pieceFrom(std::size_t piece) const;
    std::ptrdiff_t pieceTo(std::size_t piece) const;
    float bendOf(std::size_t piece) const;
    // Over the samples a stretch's points reach.
    float loudestAround(std::size_t stretch) const;
    float bendAround(std::size_t stretch) const;
    // The crests of one stretch of at most `block` outputs into m_crests, two per output; false, with
    // nothing computed, when none can pass `threshold`.
    bool crests(const float* samples, std::size_t count, float threshold, std::size_t stretch) const;
    // The crests of outputs [from, to) of the stretch, all of them.
    void workOut(const float* samples, std::size_t from, std::size_t to, float threshold) const;

    // Outputs per stretch: with the four half-sample points before them, a whole number of vector steps.
    static constexpr std::size_t block = 60;
    // Outputs whose own samples are checked together, a whole number of vector steps.
    static constexpr std::size_t piece = 8;
    // Fine points whose bound is checked together.
    static constexpr std::size_t fineRun = 16;
    // Samples whose stretches are bounded together.
    static constexpr std::size_t spanFrames = 17 * block;

    TruePeakKernel m_kernel;
    std::size_t m_history;
    std::size_t m_delay;
    double m_gainBound = 1; // on the samples, for both stages
    double m_fineBound = 1; // on the half-sample points, for the second stage
    // On the samples and their second differences, for both stages, and on the half-sample points and theirs,
    // for the second: what any point can reach when the material is smooth.
    double m_levelBound = 1;
    double m_bendBound = 0;
    double m_fineLevelBound = 1;
    double m_fineBendBound = 0;
    TruePeakKernels::HalfRun m_halfRun;
    TruePeakKernels::FineRun m_fineRun;
    // Each coefficient repeated over the kernel's width: the first half of the symmetric half-sample
    // filter, then per fine phase its taps. Shared tables, built once.
    const float* m_half = nullptr;
    const float* m_fine = nullptr;
    // Scratch for one stretch: half-sample points, the points interleaved, the crests between them.
    mutable std::vector<float> m_halfPoints;
    mutable std::vector<float> m_points;
    mutable std::vector<float> m_crests;
    mutable std::vector<float> m_pieces;
    mutable std::vector<float> m_bends; // negative until worked out
    mutable const float* m_span = nullptr;
    mutable std::size_t m_spanCount = 0;
};
