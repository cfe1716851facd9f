#pragma once

#include "libav/LibavHandles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Converts decoded frames to interleaved float at the stream's own rate, in chunks of a fixed size, for a meter.
// The first frame fixes the shape; a stream whose shape changes midway is converted back to it.
class InterleavedFloats {
public:
    struct Sink {
        // Called once, before the first frames, with the layout and rate of everything that follows.
        std::function<void(const AVChannelLayout& layout, int sampleRate)> start;
        std::function<void(const float* interleaved, std::size_t frames)> frames;
    };
    struct Failure {
        bool outOfMemory = false;
        std::string message;
    };

    static constexpr int chunkFrames = 4096;

    std::optional<Failure> convert(const AVFrame* frame, const Sink& sink);
    // Hands on what the resampler still holds, at the end of the stream.
    void drain(const Sink& sink);
    std::int64_t convertedFrames() const { return m_converted; }

private:
    std::optional<Failure> configure(const AVFrame* frame);

    std::int64_t m_converted = 0;
    ResamplerHandle m_swr;
    // The output shape, fixed by the first frame.
    bool m_started = false;
    ChannelLayout m_outLayout;
    int m_outRate = 0;
    // What the resampler was last configured for.
    ChannelLayout m_inLayout;
    int m_inFormat = -1;
    int m_inRate = 0;
    std::unique_ptr<float, MemoryFreer> m_buffer;
};
