#include "loudness/meter/TruePeakLimiter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

double perFrame(double seconds, double sampleRate)
{
    return 1.0 - std::exp(-1.0 / (seconds * sampleRate));
}

} // namespace

TruePeakLimiter::TruePeakLimiter(std::size_t channels, double sampleRate, double ceilingDBTP, TruePeakKernel kernel,
                                 double maxReductionDB)
    : m_channels(channels)
    , m_filter(sampleRate, kernel)
    , m_history(m_filter.history())
    , m_ceilingDBTP(ceilingDBTP)
    , m_ceiling(std::pow(10.0, ceilingDBTP / 20.0))
    , m_floor(std::pow(10.0, -std::max(0.0, maxReductionDB) / 20.0))
{
    if (std::isnan(maxReductionDB))
        throw std::invalid_argument("the limiter needs an allowance");
    if (channels == 0)
        throw std::invalid_argument("the limiter needs at least one channel");
    if (!std::isfinite(ceilingDBTP))
        throw std::invalid_argument("the limiter needs a finite ceiling");
    m_ramp = std::max<std::size_t>(2, std::size_t(std::lround(lookAheadSeconds * sampleRate)));
    // A gain held over the filter's reach on both sides of a peak scales every value it
    // interpolates there alike.
    m_perRamp = 1.0 / double(m_ramp);
    // Then it holds for holdSeconds after the peak has gone by, so the gain does not ride the crests of
    // a low tone: released between two crests 8 ms apart it would shape a 60 Hz wave into harmonics.
    m_window = m_ramp + 2 * m_filter.delay() + std::size_t(std::lround(holdSeconds * sampleRate));
    m_latency = m_ramp - 1 + 2 * m_filter.delay();
    m_fastRelease = perFrame(0.050, sampleRate);
    m_slowRelease = perFrame(0.150, sampleRate);
    m_sustainRate = perFrame(0.500, sampleRate);
    m_quietLevel = float(m_ceiling / m_filter.gainBound());

    m_lines.assign(channels * (m_history + chunkFrames), 0.0f);
    m_envelope.assign(chunkFrames, 0.0f);
    m_peaks.assign(chunkFrames, 0.0f);
    m_quietBlocks.assign(chunkFrames / quietBlock, 0);
    m_delayed.assign(channels * m_latency, 0.0f);
    m_maxValues.assign(std::bit_ceil(m_window + 1), 0.0f);
    m_maxFrames.assign(m_maxValues.size(), 0);
    m_gains.assign(m_ramp, 1.0);
    clearState();
}

void TruePeakLimiter::clearState()
{
    std::fill(m_lines.begin(), m_lines.end(), 0.0f);
    std::fill(m_delayed.begin(), m_delayed.end(), 0.0f);
    std::fill(m_gains.begin(), m_gains.end(), 1.0);
    m_delayedAt = 0;
    m_maxFirst = 0;
    m_maxCount = 0;
    m_gainsAt = 0;
    m_gainSum = double(m_ramp);
    m_released = 1;
    m_sustain = 0;
    m_loudest = 0;
    m_wanted = 1;
    m_frames = 0;
}

void TruePeakLimiter::reset()
{
    clearState();
    m_lowestGain = 1;
    m_excess = 1;
}

double TruePeakLimiter::excessDB() const
{
    return m_excess > 1 ? 20.0 * std::log10(m_excess) : 0.0;
}

double TruePeakLimiter::maxReductionDB() const
{
    return m_lowestGain < 1 ? -20.0 * std::log10(m_lowestGain) : 0.0;
}

std::size_t TruePeakLimiter::process(const float* in, float* out, std::size_t frames)
{
    return run(in, out, frames);
}

std::size_t TruePeakLimiter::flush(float* out)
{
    const std::size_t written = run(nullptr, out, m_latency);
    clearState();
    return written;
}

std::size_t TruePeakLimiter::run(const float* in, float* out, std::size_t frames)
{
    const std::size_t history = m_history;
    const std::size_t stride = history + chunkFrames;
    std::size_t written = 0;
    while (frames > 0) {
        const std::size_t count = std::min(frames, chunkFrames);
        // Most of a file lies well under the ceiling: where no sample the filters reach over a stretch
        // could interpolate past it, the envelope there would only say "under" and is not worked out.
        for (std::size_t c = 0; c < m_channels; ++c) {
            float* fresh = m_lines.data() + c * stride + history;
            if (in) {
                for (std::size_t i = 0; i < count; ++i)
                    fresh[i] = in[i * m_channels + c];
            } else {
                std::fill(fresh, fresh + count, 0.0f);
            }
        }
        for (std::size_t block = 0; block * quietBlock < count; ++block) {
            const std::size_t first = block * quietBlock;
            const std::size_t last = std::min(count, first + quietBlock);
            float loudest = 0;
            for (std::size_t c = 0; c < m_channels; ++c) {
                // Line index k is fresh index k - history: the stretch and the history before it.
                const float* line = m_lines.data() + c * stride;
                for (std::size_t k = first; k < last + history; ++k)
                    loudest = std::max(loudest, std::abs(line[k]));
            }
            m_quietBlocks[block] = loudest < m_quietLevel;
        }
        for (std::size_t block = 0; block * quietBlock < count; ++block) {
            const std::size_t first = block * quietBlock;
            const std::size_t length = std::min(count, first + quietBlock) - first;
            float* peaks = m_peaks.data() + first;
            if (m_quietBlocks[block]) {
                std::fill(peaks, peaks + length, 0.0f);
                continue;
            }
            float* envelope = m_envelope.data() + first;
            for (std::size_t c = 0; c < m_channels; ++c) {
                const float* fresh = m_lines.data() + c * stride + history + first;
                m_filter.envelope(fresh, length, c == 0 ? peaks : envelope);
                if (c > 0)
                    for (std::size_t i = 0; i < length; ++i)
                        peaks[i] = std::max(peaks[i], envelope[i]);
            }
        }
        // Nothing over the ceiling and the limiter at rest (nothing pending, the gain back at 1 over the
        // whole ramp): the chunk only passes through the delay line, as the full loop below would pass it.
        bool under = true;
        for (std::size_t i = 0; i < count && under; ++i)
            under = !(m_peaks[i] > m_ceiling);
        if (under && m_maxCount == 0 && m_loudest == 0 && m_released == 1.0 && m_gainSum == double(m_ramp) &&
            m_frames >= m_latency) {
            for (std::size_t i = 0; i < count; ++i) {
                float* delayed = m_delayed.data() + m_delayedAt * m_channels;
                float* target = out + written * m_channels;
                for (std::size_t c = 0; c < m_channels; ++c) {
                    target[c] = delayed[c];
                    delayed[c] = m_lines[c * stride + history + i];
                }
                ++written;
                if (++m_delayedAt == m_latency)
                    m_delayedAt = 0;
                m_sustain += (0.0 - m_sustain) * m_sustainRate;
            }
            m_frames += count;
            m_gainsAt = (m_gainsAt + count) % m_ramp;
            for (std::size_t c = 0; c < m_channels; ++c) {
                float* line = m_lines.data() + c * stride;
                std::memmove(line, line + count, history * sizeof(float));
            }
            if (in)
                in += count * m_channels;
            frames -= count;
            continue;
        }

        for (std::size_t i = 0; i < count; ++i, ++m_frames) {
            // The loudest envelope value over the window ending here. Values under the ceiling
            // all ask for no reduction, so only those over it take part.
            const float peak = m_peaks[i];
            const std::size_t mask = m_maxValues.size() - 1;
            if (peak > m_ceiling) {
                while (m_maxCount > 0 && m_maxValues[(m_maxFirst + m_maxCount - 1) & mask] <= peak)
                    --m_maxCount;
                const std::size_t slot = (m_maxFirst + m_maxCount) & mask;
                m_maxValues[slot] = peak;
                m_maxFrames[slot] = m_frames;
                ++m_maxCount;
            }
            if (m_maxCount > 0 && m_maxFrames[m_maxFirst] + m_window <= m_frames) {
                m_maxFirst = (m_maxFirst + 1) & mask;
                --m_maxCount;
            }
            // The loudest value changes seldom: divide only when it does.
            const float loudest = m_maxCount > 0 ? m_maxValues[m_maxFirst] : 0.0f;
            if (loudest != m_loudest) {
                m_loudest = loudest;
                m_wanted = loudest > m_ceiling ? m_ceiling / double(loudest) : 1.0;
                if (m_wanted < m_floor) {
                    m_excess = std::max(m_excess, m_floor / m_wanted);
                    m_wanted = m_floor;
                }
            }
            const double wanted = m_wanted;

            // Down at once (the average below makes the ramp), back up with the release.
            const bool limiting = wanted < 1.0;
            m_sustain += ((limiting ? 1.0 : 0.0) - m_sustain) * m_sustainRate;
            if (wanted <= m_released) {
                m_released = wanted;
            } else {
                m_released += (wanted - m_released) * (m_fastRelease + (m_slowRelease - m_fastRelease) * m_sustain);
                if (wanted - m_released < 1e-9)
                    m_released = wanted;
            }
            m_gainSum += m_released - m_gains[m_gainsAt];
            m_gains[m_gainsAt] = m_released;
            if (++m_gainsAt == m_ramp) {
                m_gainsAt = 0;
                // Summed afresh once a round, so no rounding accumulates.
                m_gainSum = 0;
                for (double g : m_gains)
                    m_gainSum += g;
            }
            const double gain = std::min(1.0, m_gainSum * m_perRamp);

            float* delayed = m_delayed.data() + m_delayedAt * m_channels;
            if (m_frames >= m_latency) {
                m_lowestGain = std::min(m_lowestGain, gain);
                float* target = out + written * m_channels;
                for (std::size_t c = 0; c < m_channels; ++c) {
                    const float sample = m_lines[c * stride + history + i];
                    target[c] = gain == 1.0 ? delayed[c] : float(double(delayed[c]) * gain);
                    delayed[c] = sample;
                }
                ++written;
            } else {
                for (std::size_t c = 0; c < m_channels; ++c)
                    delayed[c] = m_lines[c * stride + history + i];
            }
            if (++m_delayedAt == m_latency)
                m_delayedAt = 0;
        }

        // The newest samples become the filter's history for the next chunk.
        for (std::size_t c = 0; c < m_channels; ++c) {
            float* line = m_lines.data() + c * stride;
            std::memmove(line, line + count, history * sizeof(float));
        }
        if (in)
            in += count * m_channels;
        frames -= count;
    }
    return written;
}
