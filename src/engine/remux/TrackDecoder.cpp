#include "remux/TrackDecoder.h"

#include "SourceChecks.h"

#include "render/RenderSource.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

namespace {

// An unnamed layout is read as the default one for its width, as ffmpeg guesses it.
void namedLayout(const AVChannelLayout& given, AVChannelLayout* layout)
{
    av_channel_layout_uninit(layout);
    if (given.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(layout, given.nb_channels);
    } else {
        av_channel_layout_copy(layout, &given);
    }
}

} // namespace

TrackDecoder::~TrackDecoder()
{
    av_channel_layout_uninit(&m_layout);
    av_channel_layout_uninit(&m_converterLayout);
}

std::optional<RenderError> TrackDecoder::open(const AVStream& stream, const std::string& path)
{
    m_path = path;
    m_stream = &stream;
    if (auto absurd = SourceChecks::absurdShape(*stream.codecpar)) {
        return RenderError{RenderErrorKind::damagedSource, path + ": " + *absurd};
    }
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        return RenderError{RenderErrorKind::damagedSource,
                           path + ": no decoder for " + avcodec_get_name(stream.codecpar->codec_id)};
    }
    m_decoder.reset(avcodec_alloc_context3(codec));
    m_frame.reset(av_frame_alloc());
    if (!m_decoder || !m_frame) {
        return RenderError::reading(AVERROR(ENOMEM), "Cannot decode " + path);
    }
    int result = avcodec_parameters_to_context(m_decoder.get(), stream.codecpar);
    if (result >= 0) {
        // The decoder trims encoder delay and padding by the stream's timestamps.
        m_decoder->pkt_timebase = stream.time_base;
        result = avcodec_open2(m_decoder.get(), codec, nullptr);
    }
    if (result < 0) {
        return RenderError::reading(result, "Cannot decode " + path);
    }
    namedLayout(m_decoder->ch_layout, &m_layout);
    return std::nullopt;
}

int TrackDecoder::precisionBits() const
{
    return RenderSource::precisionBitsOf(*m_decoder);
}

bool TrackDecoder::isLossless() const
{
    return RenderSource::isLosslessCodec(m_stream->codecpar->codec_id);
}

std::optional<RenderError> TrackDecoder::decode(const AVPacket* packet, const Sink& sink)
{
    const int sent = avcodec_send_packet(m_decoder.get(), packet);
    if (sent < 0 && sent != AVERROR_EOF) {
        skipped(packet);
        return std::nullopt;
    }
    if (auto error = receive(sink)) {
        return error;
    }
    if (!packet && m_decodedFrames == 0 && m_skippedPackets > 0) {
        return RenderError{RenderErrorKind::damagedSource, m_path + ": no packet of audio stream " +
                                                               std::to_string(m_stream->index) + " could be decoded"};
    }
    return std::nullopt;
}

std::optional<RenderError> TrackDecoder::receive(const Sink& sink)
{
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return std::nullopt;
        }
        if (received < 0) {
            skipped(nullptr);
            return std::nullopt;
        }
        auto error = convert(*m_frame, sink);
        av_frame_unref(m_frame.get());
        if (error) {
            return error;
        }
    }
}

// Every frame becomes float planes at the stream's rate and first layout; a stream that changes its
// format midway is converted back to the shape it started with.
std::optional<RenderError> TrackDecoder::convert(const AVFrame& frame, const Sink& sink)
{
    AVChannelLayout frameLayout{};
    namedLayout(frame.ch_layout, &frameLayout);
    if (!m_converter || frame.format != m_converterFormat || frame.sample_rate != m_converterRate ||
        av_channel_layout_compare(&frameLayout, &m_converterLayout) != 0) {
        SwrContext* context = nullptr;
        int result = swr_alloc_set_opts2(&context, &m_layout, AV_SAMPLE_FMT_FLTP, m_decoder->sample_rate, &frameLayout,
                                         static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        m_converter.reset(context);
        if (result >= 0) {
            result = swr_init(context);
        }
        if (result < 0) {
            av_channel_layout_uninit(&frameLayout);
            return RenderError::writing(result, "Cannot convert the samples of " + m_path);
        }
        m_converterFormat = frame.format;
        m_converterRate = frame.sample_rate;
        av_channel_layout_uninit(&m_converterLayout);
        m_converterLayout = frameLayout;
    } else {
        av_channel_layout_uninit(&frameLayout);
    }
    const int channels = m_layout.nb_channels;
    const int room = swr_get_out_samples(m_converter.get(), frame.nb_samples);
    if (room <= 0) {
        return std::nullopt;
    }
    m_samples.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels));
    m_planes.resize(static_cast<std::size_t>(channels));
    std::vector<std::uint8_t*> out(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        float* plane = m_samples.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(room);
        m_planes[static_cast<std::size_t>(c)] = plane;
        out[static_cast<std::size_t>(c)] = reinterpret_cast<std::uint8_t*>(plane);
    }
    const int produced = swr_convert(m_converter.get(), out.data(), room,
                                     const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (produced < 0) {
        return RenderError::writing(produced, "Cannot convert the samples of " + m_path);
    }
    m_decodedFrames += produced;
    return produced > 0 ? sink(m_planes.data(), produced, frame.best_effort_timestamp) : std::nullopt;
}

void TrackDecoder::skipped(const AVPacket* packet)
{
    ++m_skippedPackets;
    double start = 0;
    double end = 0;
    if (packet && packet->pts != AV_NOPTS_VALUE) {
        start = double(packet->pts - std::max<std::int64_t>(m_stream->start_time, 0)) * av_q2d(m_stream->time_base);
        end = start + double(packet->duration) * av_q2d(m_stream->time_base);
    } else if (!m_undecodable.empty()) {
        start = end = m_undecodable.back().end;
    }
    // Neighbouring packets make one stretch; a few stretches say enough.
    constexpr double joinGap = 0.05;
    constexpr std::size_t maxStretches = 8;
    if (!m_undecodable.empty() && start <= m_undecodable.back().end + joinGap) {
        m_undecodable.back().end = std::max(m_undecodable.back().end, end);
    } else if (m_undecodable.size() < maxStretches) {
        m_undecodable.push_back({start, std::max(start, end)});
    }
}
