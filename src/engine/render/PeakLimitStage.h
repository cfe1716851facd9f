#pragma once

#include "loudness/meter/TruePeakLimiter.h"

#include <cstddef>
#include <vector>

// The gain and the true-peak limiter between the resampler and the quantiser: float planes in,
// limited float planes out, at unity for the quantiser. The limiter's look-ahead delay is taken
// back here (it hands its first frames over later and the rest at flush), so the output keeps
// the source's timing and length.
class PeakLimitStage {
public:
    // The limiter takes off at most `maxReductionDB`.
    PeakLimitStage(int channels, int sampleRate, double gainDB, double ceilingDBTP, double maxReductionDB);

    // Takes `frames` frames of one plane per channel; returns how many limited frames planes() now holds.
    std::size_t process(const float* const* input, std::size_t frames);
    // The frames still held back; planes() holds them.
    std::size_t flush();

    const float* const* planes() const { return m_planePointers.data(); }
    double maxReductionDB() const { return m_limiter.maxReductionDB(); }
    double excessDB() const { return m_limiter.excessDB(); }

private:
    void reserve(std::size_t frames);

    std::size_t m_channels;
    float m_gain;
    TruePeakLimiter m_limiter;
    std::size_t m_capacity = 0;
    std::vector<float> m_planes;
    std::vector<const float*> m_planePointers;
    std::vector<float*> m_writable; // the same planes
};
