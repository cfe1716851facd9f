#include "render/PeakLimitStage.h"

#include <algorithm>
#include <cmath>

PeakLimitStage::PeakLimitStage(int channels, int sampleRate, double gainDB, double ceilingDBTP, double maxReductionDB)
    : m_channels(static_cast<std::size_t>(channels))
    , m_gain(static_cast<float>(std::pow(10.0, gainDB / 20.0)))
    , m_limiter(m_channels, sampleRate, ceilingDBTP, bestTruePeakKernel(), maxReductionDB)
    , m_planePointers(m_channels, nullptr)
    , m_writable(m_channels, nullptr)
{
    reserve(std::max(TruePeakLimiter::chunkFrames, m_limiter.latency()));
}

void PeakLimitStage::reserve(std::size_t frames)
{
    if (frames <= m_capacity) {
        return;
    }
    m_capacity = frames;
    m_planes.assign(m_capacity * m_channels, 0.0f);
    for (std::size_t c = 0; c < m_channels; ++c) {
        m_writable[c] = m_planes.data() + c * m_capacity;
        m_planePointers[c] = m_writable[c];
    }
}

std::size_t PeakLimitStage::process(const float* const* input, std::size_t frames)
{
    reserve(frames);
    return m_limiter.process(input, m_gain, m_writable.data(), frames);
}

std::size_t PeakLimitStage::flush()
{
    return m_limiter.flush(m_writable.data());
}
