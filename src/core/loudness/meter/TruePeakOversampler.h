#pragma once

#include <cstddef>
#include <vector>

// The inner loops the oversampler can run; `scalar` is the reference the others must match.
enum class TruePeakKernel {
    scalar,
    sse2,
    avx2, // with FMA
};

// Whether this CPU can run `kernel`.
bool truePeakKernelSupported(TruePeakKernel kernel);
// The fastest kernel this CPU runs.
TruePeakKernel bestTruePeakKernel();

// True peak per BS.1770-4 Annex 2: the largest magnitude of the signal oversampled 4x below
// 96 kHz, 2x below 192 kHz and not at all above, with a polyphase windowed-sinc FIR. The input
// samples themselves count too, so the result is never below the sample peak.
// Streaming over interleaved float frames; no allocation once constructed.
class TruePeakOversampler {
public:
    TruePeakOversampler(std::size_t channels, double sampleRate, TruePeakKernel kernel = bestTruePeakKernel());

    static int factorFor(double sampleRate);

    void addFrames(const float* interleaved, std::size_t frames);

    // Linear peaks (1.0 is full scale); 0 until a non-zero sample arrives.
    double peak(std::size_t channel) const;
    double peak() const;

    std::size_t channelCount() const { return m_channels; }
    int factor() const { return m_factor; }
    TruePeakKernel kernel() const { return m_kernel; }

    // Frames deinterleaved per pass; addFrames takes any count.
    static constexpr std::size_t chunkFrames = 1024;

private:
    using Run = float (*)(const float* samples, std::size_t count, const float* coefficients, float peak);

    std::size_t m_channels;
    int m_factor;
    std::size_t m_history; // earlier samples an interpolated output reaches back over
    TruePeakKernel m_kernel;
    Run m_run;
    std::vector<float> m_coefficients; // per interpolated phase and tap, each repeated over the kernel's width
    std::vector<float> m_lines;        // per channel: m_history samples of history, then one chunk
    std::vector<float> m_peaks;
};
