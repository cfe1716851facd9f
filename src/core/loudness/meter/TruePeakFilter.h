#pragma once

#include "loudness/meter/TruePeakKernel.h"

#include <cstddef>
#include <vector>

// The polyphase interpolation the meter and the limiter share, with its kernels, so what the
// limiter holds is what the meter reads. A Kaiser-windowed sinc of `tapsPerPhase` taps per phase,
// flat within 0.04 dB up to 0.45 fs, on a grid fine enough (8x up to 192 kHz, 4x up to 384 kHz,
// 2x above) that a crest between two grid points reads at most about 0.1 dB low. BS.1770-4's
// 49-tap filter reads bright material up to 2 dB low.
class TruePeakFilter {
public:
    static constexpr int tapsPerPhase = 32;

    TruePeakFilter(double sampleRate, TruePeakKernel kernel);

    static int factorFor(double sampleRate);
    // The largest magnitude among samples[0..count), 0 for none; NaN never wins.
    static float largestMagnitude(const float* samples, std::size_t count);

    int factor() const { return m_factor; }
    TruePeakKernel kernel() const { return m_kernel; }
    // Earlier samples an interpolated value reaches back over: samples[-history()] must be readable.
    std::size_t history() const { return m_history; }
    // Input samples the interpolated values lag the newest sample by.
    std::size_t delay() const { return m_delay; }
    // No interpolated value is larger than the largest magnitude among the samples it reaches over times
    // this (the largest sum of magnitudes of one phase's coefficients, rounding included).
    double gainBound() const { return m_gainBound; }

    // The largest of `peak` and the magnitudes of samples[0..count) and of the values interpolated
    // before each of them.
    float peak(const float* samples, std::size_t count, float peak) const
    {
        return m_peakRun(samples, count, m_coefficients.data(), peak, nullptr);
    }

    // envelope[i]: the largest magnitude over the stretch from samples[i - delay()] to just before
    // samples[i - delay() + 1], interpolated values included. NaN never wins.
    void envelope(const float* samples, std::size_t count, float* envelope) const
    {
        m_envelopeRun(samples, count, m_coefficients.data(), 0.0f, envelope);
    }

private:
    using Run = float (*)(const float* samples, std::size_t count, const float* coefficients, float peak,
                          float* envelope);

    int m_factor;
    TruePeakKernel m_kernel;
    std::size_t m_history;
    std::size_t m_delay;
    double m_gainBound = 1;
    Run m_peakRun;
    Run m_envelopeRun;
    std::vector<float> m_coefficients; // per interpolated phase and tap, each repeated over the kernel's width
};
