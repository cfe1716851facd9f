#pragma once

#include "loudness/meter/TruePeakFilter.h"
#include "loudness/meter/TruePeakKernel.h"

#include <cstddef>
#include <vector>

// True peak as BS.1770-4 Annex 2 defines it, the largest magnitude of the oversampled signal, read
// with TruePeakFilter's flat interpolation rather than the Annex's 49-tap example. The input
// samples themselves count too, so the result is never below the sample peak.
// Streaming over interleaved float frames; no allocation once constructed.
class TruePeakOversampler {
public:
    TruePeakOversampler(std::size_t channels, double sampleRate, TruePeakKernel kernel = bestTruePeakKernel());

    static int factorFor(double sampleRate);

    void addFrames(const float* interleaved, std::size_t frames);

    // Starts every channel's peak at `floor` (linear): stretches that cannot pass it are skipped from the first
    // frame, not only once a peak has been found. A channel whose peak() is still `floor` at the end peaks
    // somewhere at or under it, not necessarily there.
    void startAt(float floor);
    // Some channel's peak passed the floor startAt() set (any peak passes none).
    bool passedFloor() const { return peak() > double(m_floor); }
    // Linear peaks (1.0 is full scale); 0 until a non-zero sample arrives.
    double peak(std::size_t channel) const;
    double peak() const;

    std::size_t channelCount() const { return m_channels; }
    int factor() const { return m_filter.factor(); }
    TruePeakKernel kernel() const { return m_filter.kernel(); }

    // Frames deinterleaved per pass; addFrames takes any count.
    static constexpr std::size_t chunkFrames = 1024;

private:
    std::size_t m_channels;
    TruePeakFilter m_filter;
    std::vector<float> m_lines; // per channel: the filter's history, then one chunk
    std::vector<float> m_peaks;
    float m_floor = 0;
};
