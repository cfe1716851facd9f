#pragma once

#include "libav/LibavHandles.h"
#include "libav/SourceFailure.h"
#include "libav/SourceReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Reads a source to its end as interleaved float at the layout and rate of its first frame, in chunks
// of a fixed size: what the meter and the audio digest take. Memory does not grow with the file's length.
class InterleavedReader {
public:
    struct Sink {
        // Called once, before the first frames, with the layout and rate of everything that follows.
        std::function<void(const AVChannelLayout& layout, int sampleRate)> start;
        std::function<void(const float* interleaved, std::size_t frames)> frames;
        // Where the next chunk of at most chunkFrames frames is to be converted, when the sink keeps the frames in
        // memory of its own (the meter's ring): frames() is then called with that place. Asked only after start().
        std::function<float*()> room;
    };

    InterleavedReader() = default;
    explicit InterleavedReader(SourceReader source)
        : m_source(std::move(source))
    {
    }

    // `path` is the file name's bytes, whatever they are.
    std::optional<SourceFailure> open(const std::string& path) { return m_source.open(path); }
    std::optional<SourceFailure> open(InputFormatHandle opened) { return m_source.open(std::move(opened)); }
    // Decodes to the end, as SourceReader reads.
    std::optional<SourceFailure> read(const Sink& sink);

    const SourceReader& source() const { return m_source; }
    SourceReader& source() { return m_source; }
    // Frames handed to the sink.
    std::int64_t frames() const { return m_frames; }

    static constexpr int chunkFrames = 4096;

private:
    std::optional<SourceFailure> convert(const AVFrame* frame, const Sink& sink);
    std::optional<SourceFailure> configure(const AVFrame* frame);
    void drain(const Sink& sink);

    SourceReader m_source;
    FrameHandle m_frame;
    ResamplerHandle m_swr;
    std::int64_t m_frames = 0;

    // The output shape, fixed by the first decoded frame.
    bool m_started = false;
    ChannelLayout m_outLayout;
    int m_outRate = 0;
    // What the resampler was last configured for.
    ChannelLayout m_inLayout;
    int m_inFormat = -1;
    int m_inRate = 0;
    std::unique_ptr<float, MemoryFreer> m_buffer;
};
