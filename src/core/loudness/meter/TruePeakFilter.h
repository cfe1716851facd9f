#pragma once

#include "loudness/meter/TruePeakKernel.h"

#include <cstddef>
#include <vector>

// The polyphase windowed-sinc interpolation the oversampler and the limiter share, with its
// kernels. `standard` is BS.1770-4 Annex 2 (49 taps, 4x below 96 kHz, 2x below 192 kHz, none
// above): what meters read. `fine` doubles the rate and runs 24 taps per phase, flat to 0.43 fs,
// so a limiter also catches the crests of content near Nyquist that the standard filter reads
// low and finer meters do not.
class TruePeakFilter {
public:
    enum class Resolution { standard, fine };

    TruePeakFilter(double sampleRate, TruePeakKernel kernel, Resolution resolution = Resolution::standard);

    static int factorFor(double sampleRate);

    int factor() const { return m_factor; }
    TruePeakKernel kernel() const { return m_kernel; }
    // Earlier samples an interpolated value reaches back over: samples[-history()] must be readable.
    std::size_t history() const { return m_history; }
    // Input samples the interpolated values lag the newest sample by.
    std::size_t delay() const { return m_delay; }
    // No interpolated value is larger than the largest magnitude among the samples it reaches over times
    // this (the largest sum of magnitudes of one phase's coefficients, rounding included); 1 with no phases.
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
