#pragma once

#include "remux/RemuxSpec.h"
#include "remux/TrackCodecRules.h"
#include "remux/TrackDecoder.h"
#include "render/AudioTrackEncoder.h"
#include "render/PcmDither.h"
#include "render/PeakLimitStage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One audio track of a remux: its source packets in, encoded packets out, with the render's own
// gain, limiter and quantiser between the decoder and the encoder. The first packet keeps the
// source's start time.
class AudioTrackPipeline {
public:
    ~AudioTrackPipeline();

    // Sets up decoding of `stream` and its encoder for `muxer` (a global header where it wants one).
    std::optional<RenderError> open(const AVStream& stream, const RemuxTrackSpec& spec, const AVOutputFormat& muxer,
                                    const std::string& path);
    // The encoder's parameters for the output stream; valid once open() succeeds.
    const AVCodecContext& encoder() const { return *m_encoder.context(); }
    const TrackCodec& codec() const { return m_codec; }

    // Decodes `packet` (null: the end) and passes every packet the encoder makes to `sink`.
    std::optional<RenderError> feed(const AVPacket* packet, const AudioTrackEncoder::PacketSink& sink);
    // Drains the decoder, the limiter and the encoder.
    std::optional<RenderError> finish(const AudioTrackEncoder::PacketSink& sink);

    RemuxedTrack outcome() const;

private:
    std::optional<RenderError> take(const float* const* planes, int frames, std::int64_t pts,
                                    const AudioTrackEncoder::PacketSink& sink);
    std::optional<RenderError> resample(const float* const* planes, int frames,
                                        const AudioTrackEncoder::PacketSink& sink);
    std::optional<RenderError> encode(const float* const* planes, std::size_t frames,
                                      const AudioTrackEncoder::PacketSink& sink);
    // Quantises limited (or gain-only) planes and encodes them.
    std::optional<RenderError> write(const float* const* planes, std::size_t frames,
                                     const AudioTrackEncoder::PacketSink& sink);

    std::string m_path;
    const AVStream* m_stream = nullptr;
    RemuxTrackSpec m_spec;
    TrackCodec m_codec;
    TrackDecoder m_decoder;
    AudioTrackEncoder m_encoder;
    // The decoded layout as the encoder is given it.
    AVChannelLayout m_sourceLayout{};
    ResamplerHandle m_resampler;
    std::optional<PeakLimitStage> m_limiter;
    std::unique_ptr<PcmDither> m_quantiser;
    bool m_started = false;
    // Samples still to leave out at the start, where the encoder's delay takes their place.
    int m_delayFrames = 0;
    // Frames the first packet's timestamp is moved on by, past the encoder's delay.
    int m_startShift = 0;
    std::vector<const float*> m_shifted;
    std::vector<float> m_resampled;
    std::vector<float*> m_resampledPlanes;
    std::vector<std::uint8_t> m_quantised;
    std::vector<std::uint8_t*> m_quantisedPlanes;
};
