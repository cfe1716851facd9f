#include "AudioDecoder.h"

#include "SourceChecks.h"

#include "libav/LibavError.h"
#include "libav/SourceOpening.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace {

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
            return failure(Kind::sourceMissing, describeAVError(code));
        }
        if (opening->stage == Stage::opening && (code == AVERROR(EACCES) || code == AVERROR(EPERM))) {
            return failure(Kind::permissionDenied, describeAVError(code));
        }
        return failure(Kind::openFailed, describeAVError(code));
    }
    m_format = m_opened.get();
    for (unsigned i = 0; i < m_format->nb_streams && m_stream < 0; ++i) {
        if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_stream = static_cast<int>(i);
        }
    }
    if (m_stream < 0) {
        return failure(Kind::noAudioStream, describeAVError(AVERROR_STREAM_NOT_FOUND));
    }
    if (auto absurd = SourceChecks::absurdShape(*m_format->streams[m_stream]->codecpar)) {
        return failure(Kind::decodeFailed, *absurd);
    }
    const AVCodec* decoder = avcodec_find_decoder(m_format->streams[m_stream]->codecpar->codec_id);
    if (!decoder) {
        return failure(Kind::decoderFailed, describeAVError(AVERROR_DECODER_NOT_FOUND));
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
        return failure(Kind::decoderFailed, describeAVError(code));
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

std::optional<AudioDecoder::Error> AudioDecoder::convert(const AVFrame* frame, const Sink& sink)
{
    if (auto failure = m_floats.convert(frame, sink)) {
        return AudioDecoder::Error{failure->outOfMemory ? Error::Kind::outOfMemory : Error::Kind::decodeFailed,
                                   failure->message};
    }
    return std::nullopt;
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
                return failure(Error::Kind::outOfMemory, describeAVError(code));
            }
            if (code < 0) {
                ++m_skippedPackets;
                lastError = describeAVError(code);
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
                return failure(Error::Kind::outOfMemory, describeAVError(code));
            }
            if (code < 0 && code != AVERROR(EAGAIN)) {
                ++m_skippedPackets;
                lastError = describeAVError(code);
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
    m_floats.drain(sink);
    if (decodedFrames() == 0 && m_skippedPackets > 0) {
        return failure(Error::Kind::decodeFailed, lastError);
    }
    return std::nullopt;
}
