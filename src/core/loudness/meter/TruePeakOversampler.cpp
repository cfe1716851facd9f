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
            float loudest = 0;
            for (std::size_t i = 0; i < count; ++i) {
                fresh[i] = in[i * m_channels];
                loudest = std::max(loudest, std::abs(fresh[i]));
            }
            for (std::size_t i = 0; i < m_filter.history(); ++i)
                loudest = std::max(loudest, std::abs(line[i]));
            // Nothing interpolated here can pass the peak already found: most of a file skips the filter.
            if (!(double(loudest) * m_filter.gainBound() < double(m_peaks[c])))
                m_peaks[c] = m_filter.peak(fresh, count, m_peaks[c]);
            // The newest samples become the history of the next chunk.
            std::memmove(line, line + count, m_filter.history() * sizeof(float));
        }
        interleaved += count * m_channels;
        frames -= count;
    }
}

double TruePeakOversampler::peak(std::size_t channel) const
{
    return m_peaks.at(channel);
}

double TruePeakOversampler::peak() const
{
    return *std::max_element(m_peaks.begin(), m_peaks.end());
}
