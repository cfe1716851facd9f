#include "render/AudioTrackEncoder.h"

namespace {

// Frames handed to an encoder that takes any length (PCM).
constexpr int pcmChunkFrames = 4096;

} // namespace

AVCodecContext* AudioTrackEncoder::allocate(const AVCodec* codec)
{
    m_encoder.reset(avcodec_alloc_context3(codec));
    return m_encoder.get();
}

std::optional<RenderError> AudioTrackEncoder::open(AVDictionary** options, const std::string& what)
{
    m_what = what;
    AVCodecContext* encoder = m_encoder.get();
    const int result = avcodec_open2(encoder, encoder->codec, options);
    if (result < 0) {
        return RenderError::writing(result, std::string("Cannot start the ") + encoder->codec->name + " encoder");
    }
    m_frameSize = (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder->frame_size <= 0
                      ? pcmChunkFrames
                      : encoder->frame_size;
    m_fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 2 * m_frameSize));
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_fifo || !m_frame || !m_packet) {
        return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + what);
    }
    return std::nullopt;
}

std::optional<RenderError> AudioTrackEncoder::write(const std::uint8_t* const* data, int sampleFrames,
                                                    const PacketSink& sink)
{
    if (sampleFrames <= 0) {
        return std::nullopt;
    }
    // The FIFO's API takes non-const planes but only reads them.
    const int written =
        av_audio_fifo_write(m_fifo.get(), const_cast<void**>(reinterpret_cast<const void* const*>(data)), sampleFrames);
    if (written < sampleFrames) {
        return RenderError::writing(written < 0 ? written : AVERROR(ENOMEM), "Cannot encode into " + m_what);
    }
    while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize) {
        if (auto error = encodeQueued(m_frameSize, sink)) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<RenderError> AudioTrackEncoder::encodeQueued(int sampleFrames, const PacketSink& sink)
{
    AVFrame* frame = m_frame.get();
    av_frame_unref(frame);
    frame->nb_samples = sampleFrames;
    frame->format = m_encoder->sample_fmt;
    frame->sample_rate = m_encoder->sample_rate;
    int result = av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
    if (result >= 0) {
        result = av_frame_get_buffer(frame, 0);
    }
    if (result < 0) {
        return RenderError::writing(result, "Cannot encode into " + m_what);
    }
    av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), sampleFrames);
    frame->pts = m_nextPts;
    m_nextPts += sampleFrames;
    result = avcodec_send_frame(m_encoder.get(), frame);
    if (result < 0) {
        return RenderError::writing(result, "Cannot encode into " + m_what);
    }
    return drain(sink);
}

std::optional<RenderError> AudioTrackEncoder::drain(const PacketSink& sink)
{
    AVPacket* packet = m_packet.get();
    for (;;) {
        const int result = avcodec_receive_packet(m_encoder.get(), packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return std::nullopt;
        }
        if (result < 0) {
            return RenderError::writing(result, "Cannot encode into " + m_what);
        }
        auto error = sink(packet);
        av_packet_unref(packet);
        if (error) {
            return error;
        }
    }
}

std::optional<RenderError> AudioTrackEncoder::finish(const PacketSink& sink)
{
    const int rest = av_audio_fifo_size(m_fifo.get());
    if (rest > 0) {
        if (auto error = encodeQueued(rest, sink)) {
            return error;
        }
    }
    const int result = avcodec_send_frame(m_encoder.get(), nullptr);
    if (result < 0) {
        return RenderError::writing(result, "Cannot encode into " + m_what);
    }
    return drain(sink);
}

void AudioTrackEncoder::chooseLayout(const AVCodec* codec, const AVChannelLayout& source, AVChannelLayout* chosen)
{
    if (!codec->ch_layouts) {
        av_channel_layout_copy(chosen, &source);
        return;
    }
    const AVChannelLayout* sameWidth = nullptr;
    const AVChannelLayout* stereo = nullptr;
    const AVChannelLayout stereoLayout = AV_CHANNEL_LAYOUT_STEREO;
    for (const AVChannelLayout* layout = codec->ch_layouts; layout->nb_channels; ++layout) {
        if (!av_channel_layout_compare(layout, &source)) {
            av_channel_layout_copy(chosen, layout);
            return;
        }
        if (!sameWidth && layout->nb_channels == source.nb_channels) {
            sameWidth = layout;
        }
        if (!stereo && !av_channel_layout_compare(layout, &stereoLayout)) {
            stereo = layout;
        }
    }
    av_channel_layout_copy(chosen, sameWidth ? sameWidth : stereo ? stereo : codec->ch_layouts);
}

PcmDither::Output AudioTrackEncoder::quantiserOutput(AVSampleFormat format)
{
    switch (format) {
    case AV_SAMPLE_FMT_S16:
        return PcmDither::Output::int16;
    case AV_SAMPLE_FMT_S32:
        return PcmDither::Output::int24;
    case AV_SAMPLE_FMT_FLT:
        return PcmDither::Output::float32Interleaved;
    default:
        return PcmDither::Output::float32;
    }
}
