#pragma once

#include "libav/LibavHandles.h"
#include "libav/StreamDecoder.h"
#include "render/RenderError.h"
#include "render/RenderedAudio.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Decodes one audio stream of a demuxed file, packet by packet, into float planes at the stream's
// own rate and layout, through the StreamDecoder a single-track render reads with.
class TrackDecoder {
public:
    // Float planes, `frames` long, and the first frame's timestamp in the stream's time base
    // (AV_NOPTS_VALUE when the stream has none).
    using Sink = std::function<std::optional<RenderError>(const float* const* planes, int frames, std::int64_t pts)>;

    std::optional<RenderError> open(const AVStream& stream, const std::string& path);
    // Decodes `packet` (null: the end of the stream) and hands on every frame.
    std::optional<RenderError> decode(const AVPacket* packet, const Sink& sink);

    // What the stream decodes to; set once open() succeeds.
    const AVChannelLayout& layout() const { return m_layout.get(); }
    int sampleRate() const { return m_decoder.context().sample_rate; }
    // Significant bits of a decoded sample: the stored width, 24 for float.
    int precisionBits() const { return m_decoder.precisionBits(); }
    bool isLossless() const { return m_decoder.isLossless(); }

    std::int64_t decodedFrames() const { return m_decodedFrames; }
    std::int64_t skippedPackets() const { return m_decoder.skippedPackets(); }
    const std::vector<TimeStretch>& undecodable() const { return m_decoder.undecodable(); }

private:
    std::optional<RenderError> receive(const Sink& sink);
    std::optional<RenderError> convert(const AVFrame& frame, const Sink& sink);
    RenderError failed() const;

    std::string m_path;
    StreamDecoder m_decoder;
    FrameHandle m_frame;
    ResamplerHandle m_converter;
    ChannelLayout m_layout;
    ChannelLayout m_converterLayout;
    int m_converterFormat = -1;
    int m_converterRate = 0;
    std::vector<float> m_samples;
    std::vector<const float*> m_planes;
    std::int64_t m_decodedFrames = 0;
};
