#include "render/RenderSource.h"

#include "SourceChecks.h"

#include "libav/SourceOpening.h"

#include <algorithm>
#include <cstring>

namespace {

// AVERROR(errno) codes are small; libav's own codes are four-character tags.
bool isSystemError(int code)
{
    return code < 0 && code > -4096;
}

} // namespace

std::optional<RenderError> RenderSource::openContainer(const std::string& path, const std::atomic<bool>* cancelled,
                                                       InputFormatHandle& opened)
{
    const auto failure = SourceOpening::open(path, cancelled, opened);
    if (!failure) {
        return std::nullopt;
    }
    switch (failure->stage) {
    case SourceOpening::Failure::Stage::refused:
        return RenderError{RenderErrorKind::unsupportedFormat,
                           path + ": not a supported audio file (" + failure->demuxer + ")"};
    case SourceOpening::Failure::Stage::opening:
        return RenderError::reading(failure->code, "Cannot open " + path);
    case SourceOpening::Failure::Stage::streamInfo:
        break;
    }
    return RenderError::reading(failure->code, "Cannot read the streams of " + path);
}

std::optional<RenderError> RenderSource::open(const std::string& path, const std::atomic<bool>* cancelled)
{
    m_path = path;
    if (auto error = openContainer(path, cancelled, m_format)) {
        return error;
    }
    AVFormatContext* format = m_format.get();
    findStreams();
    if (!m_audio) {
        return RenderError{RenderErrorKind::damagedSource, path + ": no audio stream"};
    }
    if (auto absurd = SourceChecks::absurdShape(*m_audio->codecpar)) {
        return RenderError{RenderErrorKind::damagedSource, path + ": " + *absurd};
    }
    if (std::strcmp(format->iformat->name, "wav") == 0) {
        m_promisedFrames = SourceChecks::cutWavPromisedFrames(path, m_audio->codecpar->block_align);
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i] != m_audio) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    const AVCodec* codec = avcodec_find_decoder(m_audio->codecpar->codec_id);
    if (!codec) {
        return RenderError{RenderErrorKind::damagedSource,
                           path + ": no decoder for " + avcodec_get_name(m_audio->codecpar->codec_id)};
    }
    m_decoder.reset(avcodec_alloc_context3(codec));
    m_packet.reset(av_packet_alloc());
    if (!m_decoder || !m_packet) {
        return RenderError::reading(AVERROR(ENOMEM), "Cannot decode " + path);
    }
    int result = avcodec_parameters_to_context(m_decoder.get(), m_audio->codecpar);
    if (result >= 0) {
        // The decoder trims encoder delay and padding by the stream's timestamps.
        m_decoder->pkt_timebase = m_audio->time_base;
        result = avcodec_open2(m_decoder.get(), codec, nullptr);
    }
    if (result < 0) {
        return RenderError::reading(result, "Cannot decode " + path);
    }
    return std::nullopt;
}

// Picks the first audio stream and the first attached picture with data.
void RenderSource::findStreams()
{
    m_audio = nullptr;
    m_cover = nullptr;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* stream = m_format->streams[i];
        if (!m_audio && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_audio = stream;
        } else if (!m_cover && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            m_cover = stream;
        }
    }
}

void RenderSource::keepFrames(std::size_t maxBytes)
{
    m_keeping = true;
    m_keepLimit = maxBytes;
}

void RenderSource::keep(const AVFrame* frame)
{
    const std::size_t bytes = std::size_t(std::max(frame->nb_samples, 0)) *
                              std::size_t(std::max(frame->ch_layout.nb_channels, 0)) *
                              std::size_t(std::max(av_get_bytes_per_sample(AVSampleFormat(frame->format)), 0));
    FrameHandle kept;
    if (m_keptBytes + bytes <= m_keepLimit) {
        kept.reset(av_frame_alloc());
    }
    if (!kept || av_frame_ref(kept.get(), frame) < 0) {
        // Too long to keep after all (the header understated it), or no memory for it: decoded again instead.
        m_kept.clear();
        m_keeping = false;
        return;
    }
    m_keptBytes += bytes;
    m_kept.push_back(std::move(kept));
}

void RenderSource::replay()
{
    m_replaying = true;
    m_replayed = 0;
    m_decodedFrames = 0;
}

RenderSource::Read RenderSource::read(AVFrame* frame)
{
    if (m_replaying) {
        if (m_replayed == m_kept.size()) {
            return Read::end;
        }
        if (av_frame_ref(frame, m_kept[m_replayed].get()) < 0) {
            m_error = RenderError::reading(AVERROR(ENOMEM), "Cannot decode " + m_path);
            return Read::failed;
        }
        ++m_replayed;
        m_decodedFrames += frame->nb_samples;
        return Read::frame;
    }
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), frame);
        if (received >= 0) {
            m_decodedFrames += frame->nb_samples;
            if (m_keeping) {
                keep(frame);
            }
            return Read::frame;
        }
        if (received == AVERROR_EOF) {
            if (m_decodedFrames == 0 && m_skippedPackets > 0) {
                m_error = {RenderErrorKind::damagedSource, m_path + ": no packet of the audio stream could be decoded"};
                return Read::failed;
            }
            return Read::end;
        }
        if (received != AVERROR(EAGAIN)) {
            skipped(m_lastPacketStart, m_lastPacketEnd);
        }
        if (!feedDecoder()) {
            return Read::failed;
        }
    }
}

// Gives the decoder its next packet, or the end of the stream; false on a read error.
bool RenderSource::feedDecoder()
{
    if (m_inputEnded) {
        if (!m_flushSent) {
            m_flushSent = true;
            avcodec_send_packet(m_decoder.get(), nullptr);
        }
        return true;
    }
    while (!m_packetPending) {
        const int result = av_read_frame(m_format.get(), m_packet.get());
        if (result < 0) {
            if (result == AVERROR_EXIT || (result != AVERROR_EOF && isSystemError(result))) {
                m_error = RenderError::reading(result, "Cannot read " + m_path);
                return false;
            }
            m_inputEnded = true;
            return true;
        }
        if (m_packet->stream_index == m_audio->index) {
            m_packetPending = true;
        } else {
            av_packet_unref(m_packet.get());
        }
    }
    const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
    if (sent == AVERROR(EAGAIN)) {
        return true; // frames still waiting; the packet goes in on the next call
    }
    // Where this packet lies, for telling where a damaged stretch is.
    if (m_packet->pts != AV_NOPTS_VALUE) {
        m_lastPacketStart =
            double(m_packet->pts - std::max<std::int64_t>(m_audio->start_time, 0)) * av_q2d(m_audio->time_base);
        m_lastPacketEnd = m_lastPacketStart + double(m_packet->duration) * av_q2d(m_audio->time_base);
    }
    if (sent < 0) {
        skipped(m_lastPacketStart, m_lastPacketEnd);
    }
    av_packet_unref(m_packet.get());
    m_packetPending = false;
    return true;
}

void RenderSource::skipped(double start, double end)
{
    ++m_skippedPackets;
    // Neighbouring packets make one stretch; a few stretches say enough.
    constexpr double joinGap = 0.05;
    constexpr std::size_t maxStretches = 8;
    if (!m_undecodable.empty() && start <= m_undecodable.back().end + joinGap) {
        m_undecodable.back().end = std::max(m_undecodable.back().end, end);
    } else if (m_undecodable.size() < maxStretches) {
        m_undecodable.push_back({start, std::max(start, end)});
    }
}

std::int64_t RenderSource::expectedSampleFrames() const
{
    const int rate = m_audio->codecpar->sample_rate;
    if (rate <= 0) {
        return 0;
    }
    if (m_promisedFrames > 0) {
        return m_promisedFrames;
    }
    // A length guessed from the bit rate (ADTS AAC) is no promise.
    if (m_format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return 0;
    }
    if (m_audio->duration != AV_NOPTS_VALUE && m_audio->duration > 0) {
        return av_rescale_q(m_audio->duration, m_audio->time_base, AVRational{1, rate});
    }
    // The file's length is the audio's only without a video beside it, which may run longer.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* stream = m_format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return 0;
        }
    }
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
        return av_rescale_q(m_format->duration, AV_TIME_BASE_Q, AVRational{1, rate});
    }
    return 0;
}

int RenderSource::precisionBits() const
{
    return precisionBitsOf(*m_decoder);
}

int RenderSource::precisionBitsOf(const AVCodecContext& decoder)
{
    if (decoder.bits_per_raw_sample > 0) {
        return decoder.bits_per_raw_sample;
    }
    switch (av_get_packed_sample_fmt(decoder.sample_fmt)) {
    case AV_SAMPLE_FMT_FLT:
        return 24;
    case AV_SAMPLE_FMT_DBL:
        return 53;
    default:
        return av_get_bytes_per_sample(decoder.sample_fmt) * 8;
    }
}

bool RenderSource::isLossless() const
{
    return isLosslessCodec(m_audio->codecpar->codec_id);
}

bool RenderSource::isLosslessCodec(AVCodecID codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) && !(descriptor->props & AV_CODEC_PROP_LOSSY);
}
