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
    // A crest between two of the filter's points may rise a little over them: the points are held under the
    // ceiling by that much, so the wave between them stays under it too.
    , m_ceiling(std::pow(10.0, ceilingDBTP / 20.0) / TruePeakFilter::gridAllowance())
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
    // Envelope values at or under the ceiling ask for nothing, so the filter need not work them out.
    m_threshold = float(m_ceiling);
    if (double(m_threshold) > m_ceiling)
        m_threshold = std::nextafter(m_threshold, 0.0f);

    m_keep = std::max(m_history, m_latency);
    m_lines.assign(channels * (m_keep + chunkFrames), 0.0f);
    m_envelope.assign(chunkFrames, 0.0f);
    m_peaks.assign(chunkFrames, 0.0f);
    m_applied.assign(chunkFrames, 1.0);
    m_maxValues.assign(std::bit_ceil(m_window + 1), 0.0f);
    m_maxFrames.assign(m_maxValues.size(), 0);
    m_gains.assign(m_ramp, 1.0);
    clearState();
}

void TruePeakLimiter::clearState()
{
    std::fill(m_lines.begin(), m_lines.end(), 0.0f);
    std::fill(m_gains.begin(), m_gains.end(), 1.0);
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
    return run({in, nullptr, 1.0f}, {out, nullptr}, frames);
}

std::size_t TruePeakLimiter::process(const float* const* in, float gain, float* const* out, std::size_t frames)
{
    return run({nullptr, in, gain}, {nullptr, out}, frames);
}

std::size_t TruePeakLimiter::flush(float* out)
{
    const std::size_t written = run({}, {out, nullptr}, m_latency);
    clearState();
    return written;
}

std::size_t TruePeakLimiter::flush(float* const* out)
{
    const std::size_t written = run({}, {nullptr, out}, m_latency);
    clearState();
    return written;
}

void TruePeakLimiter::load(const Input& in, std::size_t at, std::size_t count)
{
    const std::size_t stride = m_keep + chunkFrames;
    for (std::size_t c = 0; c < m_channels; ++c) {
        float* fresh = m_lines.data() + c * stride + m_keep;
        if (in.interleaved) {
            const float* from = in.interleaved + at * m_channels + c;
            for (std::size_t i = 0; i < count; ++i)
                fresh[i] = from[i * m_channels];
        } else if (in.planes) {
            const float* from = in.planes[c] + at;
            const float gain = in.gain;
            for (std::size_t i = 0; i < count; ++i)
                fresh[i] = from[i] * gain;
        } else {
            std::fill(fresh, fresh + count, 0.0f);
        }
    }
}

bool TruePeakLimiter::computeGains(std::size_t count, bool loud)
{
    // Nothing over the ceiling and the limiter at rest (nothing pending, the gain back at 1 over the
    // whole ramp): the gain stays 1, as the full loop below would keep it.
    // The envelope is never negative: its largest magnitude is its largest value.
    const bool under = !loud || !(double(TruePeakFilter::largestMagnitude(m_peaks.data(), count)) > m_ceiling);
    if (under && m_maxCount == 0 && m_loudest == 0 && m_released == 1.0 && m_gainSum == double(m_ramp)) {
        m_sustain *= std::pow(1.0 - m_sustainRate, double(count));
        m_gainsAt = (m_gainsAt + count) % m_ramp;
        return false;
    }

    // The first latency() frames of gain fall on no output.
    const std::size_t first = m_frames >= m_latency ? 0 : std::min<std::uint64_t>(count, m_latency - m_frames);
    if (under && m_maxCount == 0) {
        recover(count);
        // The gain only rises on the way back: its lowest is at the start.
        if (first < count)
            m_lowestGain = std::min(m_lowestGain, m_applied[first]);
    } else {
        limit(count);
        for (std::size_t i = first; i < count; ++i)
            m_lowestGain = std::min(m_lowestGain, m_applied[i]);
    }
    return true;
}

double TruePeakLimiter::sumOfGains() const
{
    // Summed afresh once a round, so no rounding accumulates; four sums at once keep it off the gain's chain.
    double sums[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= m_gains.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            sums[k] += m_gains[i + k];
    for (; i < m_gains.size(); ++i)
        sums[0] += m_gains[i];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

void TruePeakLimiter::recover(std::size_t count)
{
    // Nothing asks for a reduction: the gain only returns to 1, as limit() would take it there. The
    // distance to 1 shrinks by a factor each frame, one multiplication in the chain from frame to frame.
    m_loudest = 0;
    m_wanted = 1;
    const double decay = 1.0 - m_sustainRate;
    const double slower = m_slowRelease - m_fastRelease;
    double sustain = m_sustain;
    double distance = 1.0 - m_released;
    double gainSum = m_gainSum;
    std::size_t gainsAt = m_gainsAt;
    for (std::size_t i = 0; i < count; ++i) {
        sustain *= decay;
        distance *= 1.0 - (m_fastRelease + slower * sustain);
        if (distance < 1e-9)
            distance = 0;
        const double released = 1.0 - distance;
        gainSum += released - m_gains[gainsAt];
        m_gains[gainsAt] = released;
        if (++gainsAt == m_ramp) {
            gainsAt = 0;
            gainSum = sumOfGains();
        }
        m_applied[i] = std::min(1.0, gainSum * m_perRamp);
    }
    m_sustain = sustain;
    m_released = 1.0 - distance;
    m_gainSum = gainSum;
    m_gainsAt = gainsAt;
}

void TruePeakLimiter::limit(std::size_t count)
{
    // The state lives in locals over the loop: stores to m_applied could otherwise alias it.
    const std::size_t mask = m_maxValues.size() - 1;
    double wanted = m_wanted;
    double released = m_released;
    double sustain = m_sustain;
    double gainSum = m_gainSum;
    std::size_t gainsAt = m_gainsAt;
    std::size_t maxFirst = m_maxFirst;
    std::size_t maxCount = m_maxCount;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t frame = m_frames + i;
        // The loudest envelope value over the window ending here. Values under the ceiling
        // all ask for no reduction, so only those over it take part.
        const float peak = m_peaks[i];
        if (peak > m_ceiling) {
            while (maxCount > 0 && m_maxValues[(maxFirst + maxCount - 1) & mask] <= peak)
                --maxCount;
            const std::size_t slot = (maxFirst + maxCount) & mask;
            m_maxValues[slot] = peak;
            m_maxFrames[slot] = frame;
            ++maxCount;
        }
        if (maxCount > 0 && m_maxFrames[maxFirst] + m_window <= frame) {
            maxFirst = (maxFirst + 1) & mask;
            --maxCount;
        }
        // The loudest value changes seldom: divide only when it does.
        const float loudest = maxCount > 0 ? m_maxValues[maxFirst] : 0.0f;
        if (loudest != m_loudest) {
            m_loudest = loudest;
            wanted = loudest > m_ceiling ? m_ceiling / double(loudest) : 1.0;
            if (wanted < m_floor) {
                m_excess = std::max(m_excess, m_floor / wanted);
                wanted = m_floor;
            }
        }

        // Down at once (the average below makes the ramp), back up with the release.
        const bool limiting = wanted < 1.0;
        sustain += ((limiting ? 1.0 : 0.0) - sustain) * m_sustainRate;
        if (wanted <= released) {
            released = wanted;
        } else {
            released += (wanted - released) * (m_fastRelease + (m_slowRelease - m_fastRelease) * sustain);
            if (wanted - released < 1e-9)
                released = wanted;
        }
        gainSum += released - m_gains[gainsAt];
        m_gains[gainsAt] = released;
        if (++gainsAt == m_ramp) {
            gainsAt = 0;
            gainSum = sumOfGains();
        }
        m_applied[i] = std::min(1.0, gainSum * m_perRamp);
    }
    m_wanted = wanted;
    m_released = released;
    m_sustain = sustain;
    m_gainSum = gainSum;
    m_gainsAt = gainsAt;
    m_maxFirst = maxFirst;
    m_maxCount = maxCount;
}

std::size_t TruePeakLimiter::run(Input in, Output out, std::size_t frames)
{
    const std::size_t keep = m_keep;
    const std::size_t stride = keep + chunkFrames;
    std::size_t written = 0;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t count = std::min(frames - at, chunkFrames);
        load(in, at, count);
        // Most of a file lies well under the ceiling: the filter skips the stretches that cannot pass it.
        bool loud = false;
        for (std::size_t c = 0; c < m_channels; ++c) {
            const float* fresh = m_lines.data() + c * stride + keep;
            const bool first = c == 0;
            const bool worked =
                m_filter.envelope(fresh, count, m_threshold, first ? m_peaks.data() : m_envelope.data());
            if (worked && !first)
                for (std::size_t i = 0; i < count; ++i)
                    m_peaks[i] = std::max(m_peaks[i], m_envelope[i]);
            loud = loud || worked;
        }
        const bool working = computeGains(count, loud);

        // Frame i of the chunk sends out the sample latency() frames before it, once there is one.
        const std::size_t first = m_frames >= m_latency ? 0 : std::min<std::uint64_t>(count, m_latency - m_frames);
        const std::size_t ready = count - first;
        for (std::size_t c = 0; c < m_channels; ++c) {
            const float* delayed = m_lines.data() + c * stride + keep + first - m_latency;
            const double* gains = m_applied.data() + first;
            if (out.planes) {
                float* target = out.planes[c] + written;
                // A gain of exactly 1 leaves the sample as it is.
                if (working) {
                    for (std::size_t i = 0; i < ready; ++i)
                        target[i] = float(double(delayed[i]) * gains[i]);
                } else {
                    std::memmove(target, delayed, ready * sizeof(float));
                }
            } else {
                float* target = out.interleaved + written * m_channels + c;
                if (working) {
                    for (std::size_t i = 0; i < ready; ++i)
                        target[i * m_channels] = float(double(delayed[i]) * gains[i]);
                } else {
                    for (std::size_t i = 0; i < ready; ++i)
                        target[i * m_channels] = delayed[i];
                }
            }
        }
        written += ready;
        m_frames += count;

        // The newest samples become the history and the delay line for the next chunk.
        for (std::size_t c = 0; c < m_channels; ++c) {
            float* line = m_lines.data() + c * stride;
            std::memmove(line, line + count, keep * sizeof(float));
        }
        at += count;
    }
    return written;
}
