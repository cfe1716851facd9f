#pragma once

#include "loudness/meter/TruePeakFilter.h"
#include "loudness/meter/TruePeakKernel.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// A transparent look-ahead limiter that keeps the true peak of its output at or under a ceiling,
// as the meter reads it: its detector is the meter's own filter. The gain, linked over all channels, ramps
// down across the look-ahead before a peak, holds over the filter's reach around it and for
// holdSeconds after it (the cycles of a low tone pass under one steady gain), and recovers
// with a release of 50 ms after a lone transient, slowing to 150 ms under sustained limiting.
// The output lines up with the input sample for sample: the first latency() frames come out
// later, and flush() hands over the rest, so a file keeps its length and its timing.
// Streaming over interleaved float frames; no allocation once constructed.
class TruePeakLimiter {
public:
    // `maxReductionDB`: the most the gain may go down; peaks that ask for more pass the ceiling by
    // what is missing, and excessDB() says how far.
    TruePeakLimiter(std::size_t channels, double sampleRate, double ceilingDBTP,
                    TruePeakKernel kernel = bestTruePeakKernel(),
                    double maxReductionDB = std::numeric_limits<double>::infinity());

    // Takes `frames` interleaved frames and writes the limited frames that are ready, in order,
    // to `out` (which may be `in`), returning how many: at most `frames`, fewer only while the
    // first latency() frames are held back.
    std::size_t process(const float* in, float* out, std::size_t frames);
    // The same over one plane per channel, each input sample times `gain` first; `out` may be `in`.
    std::size_t process(const float* const* in, float gain, float* const* out, std::size_t frames);
    // Writes the frames still held back (at most latency()) as if silence followed, returns how
    // many, and leaves the limiter as new apart from maxReductionDB().
    std::size_t flush(float* out);
    std::size_t flush(float* const* out);
    // As new, maxReductionDB() included.
    void reset();

    // The most the gain went down so far, in dB (0 when it never acted).
    double maxReductionDB() const;
    // The most the peaks asked for beyond the allowed reduction so far, in dB: how far over the ceiling
    // they went (0 when the allowance sufficed).
    double excessDB() const;
    double ceilingDBTP() const { return m_ceilingDBTP; }
    std::size_t latency() const { return m_latency; }
    std::size_t channelCount() const { return m_channels; }
    TruePeakKernel kernel() const { return m_filter.kernel(); }

    static constexpr double lookAheadSeconds = 0.0015;
    // Longer than half a cycle of a 20 Hz tone.
    static constexpr double holdSeconds = 0.026;
    // Frames deinterleaved per pass; process takes any count.
    static constexpr std::size_t chunkFrames = 1024;

private:
    // Where frames come from and go to: interleaved, or one plane per channel. No input is silence.
    struct Input {
        const float* interleaved = nullptr;
        const float* const* planes = nullptr;
        float gain = 1;
    };
    struct Output {
        float* interleaved = nullptr;
        float* const* planes = nullptr;
    };

    std::size_t run(Input in, Output out, std::size_t frames);
    void load(const Input& in, std::size_t at, std::size_t count);
    // The gain for each frame of the chunk into m_applied; false when it is 1 throughout. `loud`: the
    // envelope may pass the ceiling somewhere in the chunk.
    bool computeGains(std::size_t count, bool loud);
    // computeGains() with nothing over the ceiling in the window, and with peaks to hold.
    void recover(std::size_t count);
    void limit(std::size_t count);
    double sumOfGains() const;
    void clearState();

    std::size_t m_channels;
    TruePeakFilter m_filter;
    std::size_t m_history; // what the filter reaches back over
    double m_ceilingDBTP;
    double m_ceiling;   // the level the filter's points are held at: the ceiling less the grid's allowance
    double m_floor;     // the lowest gain the allowance lets it apply
    std::size_t m_ramp; // frames the gain takes to reach a peak's reduction
    double m_perRamp;
    std::size_t m_window;  // frames a peak holds the gain down: the ramp and the filter's reach both ways
    std::size_t m_latency; // frames between a sample going in and coming out
    double m_fastRelease;
    double m_slowRelease;
    double m_sustainRate;
    float m_threshold; // m_ceiling or just under it, as a float

    // Samples kept before each chunk: the filter's history, or the look-ahead delay if that is longer,
    // so the delayed output is read from the same lines.
    std::size_t m_keep;
    std::vector<float> m_lines;    // per channel: m_keep samples, then one chunk
    std::vector<float> m_envelope; // one channel's envelope of the chunk
    std::vector<float> m_peaks;    // the envelope's maximum over the channels
    std::vector<double> m_applied; // the gain of each output frame of the chunk
    // Sliding maximum of the envelope over m_window frames: a ring of falling values.
    // At least m_window + 1 slots (the new value arrives before the oldest leaves), a power of two.
    std::vector<float> m_maxValues;
    std::vector<std::uint64_t> m_maxFrames;
    std::size_t m_maxFirst = 0;
    std::size_t m_maxCount = 0;
    float m_loudest = 0;
    double m_wanted = 1; // the gain m_loudest asks for
    // The released gain over the last m_ramp frames, averaged into the applied gain.
    std::vector<double> m_gains;
    std::size_t m_gainsAt = 0;
    double m_gainSum = 0;
    double m_released = 1;
    double m_sustain = 0;
    std::uint64_t m_frames = 0;
    double m_lowestGain = 1;
    double m_excess = 1; // the largest ratio of the gain wanted to the floor
};
