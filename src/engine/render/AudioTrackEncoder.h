#pragma once

#include "libav/LibavHandles.h"
#include "render/PcmDither.h"
#include "render/RenderError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// One audio encoder and the queue before it: takes samples in any count, hands the encoder whole
// frames (the last one shorter), and passes every packet it makes to the caller's sink.
class AudioTrackEncoder {
public:
    using PacketSink = std::function<std::optional<RenderError>(AVPacket*)>;

    // The source's layout when `codec` takes it, else one of the same width, else stereo (mixed down by
    // the resampler, as ffmpeg's format negotiation does).
    static void chooseLayout(const AVCodec* codec, const AVChannelLayout& source, AVChannelLayout* chosen);

    // What the quantiser writes for an encoder taking `format`.
    static PcmDither::Output quantiserOutput(AVSampleFormat format);

    // A context for `codec`, for the caller to configure before open(); null when out of memory.
    AVCodecContext* allocate(const AVCodec* codec);
    // Opens the configured encoder; `what` names the file in error texts.
    std::optional<RenderError> open(AVDictionary** options, const std::string& what);
    // The timestamp, in 1/sample rate, of the first sample written.
    void setFirstTimestamp(std::int64_t pts) { m_nextPts = m_firstPts = pts; }

    AVCodecContext* context() const { return m_encoder.get(); }
    std::int64_t sampleFrames() const { return m_nextPts - m_firstPts; }

    // Queues samples (in the encoder's format and layout) and encodes every whole frame.
    std::optional<RenderError> write(const std::uint8_t* const* data, int sampleFrames, const PacketSink& sink);
    // Encodes what is queued and drains the encoder.
    std::optional<RenderError> finish(const PacketSink& sink);

private:
    std::optional<RenderError> encodeQueued(int sampleFrames, const PacketSink& sink);
    std::optional<RenderError> drain(const PacketSink& sink);

    std::string m_what;
    CodecContextHandle m_encoder;
    AudioFifoHandle m_fifo;
    FrameHandle m_frame;
    PacketHandle m_packet;
    int m_frameSize = 0;
    std::int64_t m_firstPts = 0;
    std::int64_t m_nextPts = 0;
};
