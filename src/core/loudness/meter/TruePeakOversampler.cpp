#include "loudness/meter/TruePeakOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#define SONAVEL_X86 1
#include <immintrin.h>
#endif

namespace {

// Stereo, the common case, in one pass over the frames.
void splitPair(const float* interleaved, std::size_t frames, float* left, float* right)
{
    std::size_t i = 0;
#ifdef SONAVEL_X86
    for (; i + 4 <= frames; i += 4) {
        const __m128 first = _mm_loadu_ps(interleaved + 2 * i);
        const __m128 second = _mm_loadu_ps(interleaved + 2 * i + 4);
        _mm_storeu_ps(left + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; i < frames; ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
}

} // namespace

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
    const std::size_t history = m_filter.history();
    const std::size_t stride = history + chunkFrames;
    while (frames > 0) {
        const std::size_t count = std::min(frames, chunkFrames);
        if (m_channels == 2) {
            splitPair(interleaved, count, m_lines.data() + history, m_lines.data() + stride + history);
        } else {
            for (std::size_t c = 0; c < m_channels; ++c) {
                float* fresh = m_lines.data() + c * stride + history;
                for (std::size_t i = 0; i < count; ++i)
                    fresh[i] = interleaved[i * m_channels + c];
            }
        }
        for (std::size_t c = 0; c < m_channels; ++c) {
            float* line = m_lines.data() + c * stride;
            // The filter skips the stretches that cannot pass the peak found so far: most of a file.
            m_peaks[c] = m_filter.peak(line + history, count, m_peaks[c]);
            // The newest samples become the history of the next chunk.
            std::memmove(line, line + count, history * sizeof(float));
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
