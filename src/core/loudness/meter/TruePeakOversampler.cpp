#include "loudness/meter/TruePeakOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

int TruePeakOversampler::factorFor(double sampleRate)
{
    return TruePeakFilter::factorFor(sampleRate);
}

TruePeakOversampler::TruePeakOversampler(std::size_t channels, double sampleRate, TruePeakKernel kernel)
    : m_channels(channels)
    , m_filter(sampleRate, kernel)
    , m_peaks(channels, 0.0f)
{
    if (channels == 0)
        throw std::invalid_argument("true peak needs at least one channel");
    m_lines.assign(channels * (m_filter.history() + chunkFrames), 0.0f);
}

void TruePeakOversampler::addFrames(const float* interleaved, std::size_t frames)
{
    const std::size_t stride = m_filter.history() + chunkFrames;
    while (frames > 0) {
        const std::size_t count = std::min(frames, chunkFrames);
        for (std::size_t c = 0; c < m_channels; ++c) {
            float* line = m_lines.data() + c * stride;
            float* fresh = line + m_filter.history();
            const float* in = interleaved + c;
            for (std::size_t i = 0; i < count; ++i)
                fresh[i] = in[i * m_channels];
            // The filter skips the stretches that cannot pass the peak found so far: most of a file.
            m_peaks[c] = m_filter.peak(fresh, count, m_peaks[c]);
            // The newest samples become the history of the next chunk.
            std::memmove(line, line + count, m_filter.history() * sizeof(float));
        }
        interleaved += count * m_channels;
        frames -= count;
    }
}

void TruePeakOversampler::startAt(float floor)
{
    std::fill(m_peaks.begin(), m_peaks.end(), floor);
    m_floor = floor;
}

double TruePeakOversampler::peak(std::size_t channel) const
{
    return m_peaks.at(channel);
}

double TruePeakOversampler::peak() const
{
    return *std::max_element(m_peaks.begin(), m_peaks.end());
}
