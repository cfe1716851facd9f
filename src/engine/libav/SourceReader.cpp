#include "libav/SourceReader.h"

#include "SourceChecks.h"

#include "libav/SourceOpening.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace {

// About a quarter of a second of 24-bit stereo at 48 kHz; the demuxer rounds it down to whole frames.
constexpr std::int64_t wavPacketBytes = 64 * 1024;

} // namespace

std::optional<SourceFailure> SourceReader::openContainer(const std::string& path, const std::atomic<bool>* cancelled,
                                                         InputFormatHandle& opened, bool streamInfo)
{
    const auto failure = SourceOpening::open(path, cancelled, opened, nullptr, streamInfo);
    if (!failure) {
        return std::nullopt;
    }
    switch (failure->stage) {
    case SourceOpening::Failure::Stage::refused:
        return SourceFailure{SourceFailure::Step::refused, failure->code, failure->demuxer};
    case SourceOpening::Failure::Stage::opening:
        return SourceFailure{SourceFailure::Step::opening, failure->code, {}};
    case SourceOpening::Failure::Stage::streamInfo:
        break;
    }
    return SourceFailure{SourceFailure::Step::streamInfo, failure->code, {}};
}

std::optional<SourceFailure> SourceReader::open(const std::string& path, const std::atomic<bool>* cancelled,
                                                int audioTrack)
{
    InputFormatHandle opened;
    if (auto failure = openContainer(path, cancelled, opened, false)) {
        return failure;
    }
    if (!SourceOpening::headerSuffices(*opened)) {
        if (const int result = avformat_find_stream_info(opened.get(), nullptr); result < 0) {
            return SourceFailure{SourceFailure::Step::streamInfo, result, {}};
        }
    }
    m_path = path;
    return open(std::move(opened), audioTrack);
}

std::optional<SourceFailure> SourceReader::open(InputFormatHandle opened, int audioTrack)
{
    m_format = std::move(opened);
    m_expectedFrames.reset();
    findStreams(audioTrack);
    if (!m_audio) {
        return SourceFailure{SourceFailure::Step::noAudioStream, AVERROR_STREAM_NOT_FOUND,
                             audioTrack > 0 ? "audio track " + std::to_string(audioTrack + 1) : std::string()};
    }
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (m_format->streams[i] != m_audio) {
            m_format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    if (auto failure = m_decoder.open(*m_audio)) {
        return failure;
    }
    // The WAV demuxer hands PCM over in packets of 4 KiB: seventy packets, decodes and frames for a second of
    // 24-bit stereo, which cost more than copying the samples. Set after the stream info, where one is read, so its
    // codec probe (DTS hidden in 16-bit PCM) still looks at the first few small packets only.
    if (StreamDecoder::isPcmCodec(m_audio->codecpar->codec_id) && std::strcmp(m_format->iformat->name, "wav") == 0) {
        av_opt_set_int(m_format->priv_data, "max_size", wavPacketBytes, 0);
    }
    m_packet.reset(av_packet_alloc());
    if (!m_packet) {
        return SourceFailure{SourceFailure::Step::outOfMemory, AVERROR(ENOMEM), {}};
    }
    return std::nullopt;
}

// Picks the audio stream asked for and the first attached picture with data.
void SourceReader::findStreams(int audioTrack)
{
    m_audio = nullptr;
    m_cover = nullptr;
    int audioStreams = 0;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* stream = m_format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (audioStreams++ == audioTrack) {
                m_audio = stream;
            }
        } else if (!m_cover && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            m_cover = stream;
        }
    }
}

void SourceReader::keepFrames(std::size_t maxBytes)
{
    m_keeping = true;
    m_keepLimit = maxBytes;
}

void SourceReader::keep(const AVFrame* frame)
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

void SourceReader::replay()
{
    m_replaying = true;
    m_replayed = 0;
    m_replayedFrames = 0;
}

SourceReader::Read SourceReader::replayed(AVFrame* frame)
{
    if (m_replayed == m_kept.size()) {
        return Read::end;
    }
    if (av_frame_ref(frame, m_kept[m_replayed].get()) < 0) {
        m_failure = {SourceFailure::Step::outOfMemory, AVERROR(ENOMEM), {}};
        return Read::failed;
    }
    ++m_replayed;
    m_replayedFrames += frame->nb_samples;
    return Read::frame;
}

SourceReader::Read SourceReader::read(AVFrame* frame)
{
    if (m_replaying) {
        return replayed(frame);
    }
    for (;;) {
        switch (m_decoder.receive(frame)) {
        case StreamDecoder::Received::frame:
            if (m_keeping) {
                keep(frame);
            }
            return Read::frame;
        case StreamDecoder::Received::end:
            return Read::end;
        case StreamDecoder::Received::failed:
            m_failure = m_decoder.failure();
            return Read::failed;
        case StreamDecoder::Received::needsPacket:
            if (!feedDecoder()) {
                return Read::failed;
            }
            break;
        }
    }
}

// Gives the decoder its next packet, or the end of the stream; false on a failure.
bool SourceReader::feedDecoder()
{
    while (!m_inputEnded && !m_packetPending) {
        const int result = av_read_frame(m_format.get(), m_packet.get());
        if (result < 0) {
            if (isReadFailure(result)) {
                m_failure = {SourceFailure::Step::reading, result, {}};
                return false;
            }
            m_inputEnded = true;
        } else if (m_packet->stream_index == m_audio->index) {
            m_packetPending = true;
        } else {
            av_packet_unref(m_packet.get());
        }
    }
    const StreamDecoder::Sent sent = m_decoder.send(m_inputEnded ? nullptr : m_packet.get());
    if (sent == StreamDecoder::Sent::full) {
        return true; // frames still waiting; the packet goes in on the next call
    }
    if (m_packetPending) {
        av_packet_unref(m_packet.get());
        m_packetPending = false;
    }
    if (sent == StreamDecoder::Sent::failed) {
        m_failure = m_decoder.failure();
        return false;
    }
    return true;
}

bool SourceReader::isReadFailure(int result)
{
    // AVERROR(errno) codes are small; libav's own codes are four-character tags.
    const bool systemError = result < 0 && result > -4096;
    return result == AVERROR_EXIT || (result != AVERROR_EOF && systemError);
}

std::int64_t SourceReader::expectedSampleFrames() const
{
    if (!m_expectedFrames) {
        m_expectedFrames = promisedSampleFrames();
    }
    return *m_expectedFrames;
}

std::int64_t SourceReader::promisedSampleFrames() const
{
    const int rate = m_audio->codecpar->sample_rate;
    if (rate <= 0) {
        return 0;
    }
    // A cut WAV's length from its data chunk, which libav does not take.
    if (!m_path.empty() && std::strcmp(m_format->iformat->name, "wav") == 0) {
        if (const std::int64_t promised = SourceChecks::cutWavPromisedFrames(m_path, m_audio->codecpar->block_align);
            promised > 0) {
            return promised;
        }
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

std::int64_t SourceReader::estimatedSampleFrames() const
{
    const int rate = m_audio->codecpar->sample_rate;
    if (rate <= 0) {
        return -1;
    }
    if (m_audio->duration != AV_NOPTS_VALUE && m_audio->duration > 0) {
        return av_rescale_q(m_audio->duration, m_audio->time_base, AVRational{1, rate});
    }
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
        return av_rescale(m_format->duration, rate, AV_TIME_BASE);
    }
    return -1;
}
