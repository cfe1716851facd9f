#include "AudioDecoder.h"

#include "SourceChecks.h"

#include "libav/SourceOpening.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

std::string describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AudioDecoder::Error failure(AudioDecoder::Error::Kind kind, const std::string& message)
{
    return {kind, message};
}

} // namespace

AudioDecoder::~AudioDecoder() = default;

std::optional<AudioDecoder::Error> AudioDecoder::open(const std::string& path)
{
    using Kind = Error::Kind;
    using Stage = SourceOpening::Failure::Stage;
    if (const auto opening = SourceOpening::open(path, nullptr, m_opened)) {
        const int code = opening->code;
        if (opening->stage == Stage::refused) {
            return AudioDecoder::Error{Kind::unsupportedFormat,
                                       "not a supported audio file (" + opening->demuxer + ")"};
        }
        if (opening->stage == Stage::opening && (code == AVERROR(ENOENT) || code == AVERROR(ENOTDIR))) {
            return failure(Kind::sourceMissing, describe(code));
        }
        if (opening->stage == Stage::opening && (code == AVERROR(EACCES) || code == AVERROR(EPERM))) {
            return failure(Kind::permissionDenied, describe(code));
        }
        return failure(Kind::openFailed, describe(code));
    }
    m_format = m_opened.get();
    for (unsigned i = 0; i < m_format->nb_streams && m_stream < 0; ++i) {
        if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_stream = static_cast<int>(i);
        }
    }
    if (m_stream < 0) {
        return failure(Kind::noAudioStream, describe(AVERROR_STREAM_NOT_FOUND));
    }
    if (auto absurd = SourceChecks::absurdShape(*m_format->streams[m_stream]->codecpar)) {
        return failure(Kind::decodeFailed, *absurd);
    }
    const AVCodec* decoder = avcodec_find_decoder(m_format->streams[m_stream]->codecpar->codec_id);
    if (!decoder) {
        return failure(Kind::decoderFailed, describe(AVERROR_DECODER_NOT_FOUND));
    }
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (static_cast<int>(i) != m_stream) {
            m_format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream* stream = m_format->streams[m_stream];
    m_codec.reset(avcodec_alloc_context3(decoder));
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), stream->codecpar) < 0) {
        return failure(Kind::decoderFailed, "cannot set up the decoder");
    }
    m_codec->pkt_timebase = stream->time_base;
    const int code = avcodec_open2(m_codec.get(), decoder, nullptr);
    if (code < 0) {
        return failure(Kind::decoderFailed, describe(code));
    }
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_packet || !m_frame) {
        return failure(Kind::outOfMemory, "out of memory");
    }

    const int rate = stream->codecpar->sample_rate;
    if (rate > 0) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            m_estimatedFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
        } else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
            m_estimatedFrames = av_rescale(m_format->duration, rate, AV_TIME_BASE);
        }
    }
    return std::nullopt;
}

std::optional<AudioDecoder::Error> AudioDecoder::configure(const AVFrame* frame)
{
    if (!m_started) {
        if (frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0) {
            return failure(Error::Kind::decodeFailed, "a frame without channels or rate");
        }
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(m_outLayout.reset(), frame->ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(m_outLayout.reset(), &frame->ch_layout);
        }
        m_outRate = frame->sample_rate;
        m_buffer.reset(static_cast<float*>(av_malloc(sizeof(float) * static_cast<size_t>(chunkFrames) *
                                                     static_cast<size_t>(m_outLayout.get().nb_channels))));
        if (!m_buffer) {
            return failure(Error::Kind::outOfMemory, "out of memory");
        }
    }
    if (m_swr && m_inFormat == frame->format && m_inRate == frame->sample_rate &&
        av_channel_layout_compare(&m_inLayout.get(), &frame->ch_layout) == 0) {
        return std::nullopt;
    }
    // A stream whose shape changes midway is converted back to the shape it started with.
    m_swr.reset();
    ChannelLayout in;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(in.reset(), frame->ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(in.reset(), &frame->ch_layout);
    }
    SwrContext* resampler = nullptr;
    // This libswresample takes the layouts non-const; it only reads them.
    int code = swr_alloc_set_opts2(&resampler, const_cast<AVChannelLayout*>(&m_outLayout.get()), AV_SAMPLE_FMT_FLT,
                                   m_outRate, const_cast<AVChannelLayout*>(&in.get()),
                                   static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    m_swr.reset(resampler);
    if (code >= 0) {
        code = swr_init(m_swr.get());
    }
    if (code < 0) {
        return failure(Error::Kind::decodeFailed, describe(code));
    }
    av_channel_layout_copy(m_inLayout.reset(), &frame->ch_layout);
    m_inFormat = frame->format;
    m_inRate = frame->sample_rate;
    return std::nullopt;
}

std::optional<AudioDecoder::Error> AudioDecoder::convert(const AVFrame* frame, const Sink& sink)
{
    if (auto error = configure(frame)) {
        return error;
    }
    if (!m_started) {
        m_started = true;
        if (sink.start) {
            sink.start(m_outLayout.get(), m_outRate);
        }
    }
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_buffer.get())};
    const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
    int count = swr_convert(m_swr.get(), out, chunkFrames, in, frame->nb_samples);
    // A frame longer than the chunk stays in the resampler until drained here.
    while (count > 0) {
        m_decodedFrames += count;
        sink.frames(m_buffer.get(), static_cast<size_t>(count));
        count = swr_convert(m_swr.get(), out, chunkFrames, nullptr, 0);
    }
    return std::nullopt;
}

void AudioDecoder::drain(const Sink& sink)
{
    if (!m_swr) {
        return;
    }
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_buffer.get())};
    int count = swr_convert(m_swr.get(), out, chunkFrames, nullptr, 0);
    while (count > 0) {
        m_decodedFrames += count;
        sink.frames(m_buffer.get(), static_cast<size_t>(count));
        count = swr_convert(m_swr.get(), out, chunkFrames, nullptr, 0);
    }
}

std::optional<AudioDecoder::Error> AudioDecoder::decode(const Sink& sink)
{
    std::string lastError;
    auto receiveAll = [&]() -> std::optional<Error> {
        for (;;) {
            const int code = avcodec_receive_frame(m_codec.get(), m_frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
                return std::nullopt;
            }
            if (code == AVERROR(ENOMEM)) {
                return failure(Error::Kind::outOfMemory, describe(code));
            }
            if (code < 0) {
                ++m_skippedPackets;
                lastError = describe(code);
                return std::nullopt;
            }
            auto error = convert(m_frame.get(), sink);
            av_frame_unref(m_frame.get());
            if (error) {
                return error;
            }
        }
    };

    for (;;) {
        const int read = av_read_frame(m_format, m_packet.get());
        if (read < 0) {
            // The end, or data that stops early: what was readable is the file.
            break;
        }
        if (m_packet->stream_index == m_stream) {
            const int code = avcodec_send_packet(m_codec.get(), m_packet.get());
            if (code == AVERROR(ENOMEM)) {
                av_packet_unref(m_packet.get());
                return failure(Error::Kind::outOfMemory, describe(code));
            }
            if (code < 0 && code != AVERROR(EAGAIN)) {
                ++m_skippedPackets;
                lastError = describe(code);
            }
        }
        av_packet_unref(m_packet.get());
        if (auto error = receiveAll()) {
            return error;
        }
    }
    avcodec_send_packet(m_codec.get(), nullptr);
    if (auto error = receiveAll()) {
        return error;
    }
    drain(sink);
    if (m_decodedFrames == 0 && m_skippedPackets > 0) {
        return failure(Error::Kind::decodeFailed, lastError);
    }
    return std::nullopt;
}
