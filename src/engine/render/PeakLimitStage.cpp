#include "render/PeakLimitStage.h"

#include <algorithm>
#include <cmath>

PeakLimitStage::PeakLimitStage(int channels, int sampleRate, double gainDB, double ceilingDBTP, double maxReductionDB)
    : m_channels(static_cast<std::size_t>(channels))
    , m_gain(static_cast<float>(std::pow(10.0, gainDB / 20.0)))
    , m_limiter(m_channels, sampleRate, ceilingDBTP, bestTruePeakKernel(), maxReductionDB)
    , m_planePointers(m_channels, nullptr)
{
    reserve(std::max(TruePeakLimiter::chunkFrames, m_limiter.latency()));
}

void PeakLimitStage::reserve(std::size_t frames)
{
    if (frames <= m_capacity) {
        return;
    }
    m_capacity = frames;
    m_interleaved.assign(m_capacity * m_channels, 0.0f);
    m_planes.assign(m_capacity * m_channels, 0.0f);
    for (std::size_t c = 0; c < m_channels; ++c) {
        m_planePointers[c] = m_planes.data() + c * m_capacity;
    }
}

namespace {

// With the channel count known the compiler turns these into shuffles.
template <std::size_t Channels> void interleave(const float* const* input, std::size_t frames, float gain, float* out)
{
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < Channels; ++c) {
            out[i * Channels + c] = input[c][i] * gain;
        }
    }
}

template <std::size_t Channels>
void deinterleaveInto(const float* in, std::size_t frames, std::size_t stride, float* planes)
{
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < Channels; ++c) {
            planes[c * stride + i] = in[i * Channels + c];
        }
    }
}

} // namespace

std::size_t PeakLimitStage::process(const float* const* input, std::size_t frames)
{
    reserve(frames);
    float* out = m_interleaved.data();
    if (m_channels == 2) {
        interleave<2>(input, frames, m_gain, out);
    } else if (m_channels == 1) {
        interleave<1>(input, frames, m_gain, out);
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < m_channels; ++c) {
                *out++ = input[c][i] * m_gain;
            }
        }
    }
    const std::size_t ready = m_limiter.process(m_interleaved.data(), m_interleaved.data(), frames);
    deinterleave(ready);
    return ready;
}

std::size_t PeakLimitStage::flush()
{
    const std::size_t ready = m_limiter.flush(m_interleaved.data());
    deinterleave(ready);
    return ready;
}

void PeakLimitStage::deinterleave(std::size_t frames)
{
    const float* in = m_interleaved.data();
    if (m_channels == 2) {
        deinterleaveInto<2>(in, frames, m_capacity, m_planes.data());
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < m_channels; ++c) {
            m_planes[c * m_capacity + i] = *in++;
        }
    }
}
