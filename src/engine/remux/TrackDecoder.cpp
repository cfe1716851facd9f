#include "remux/TrackDecoder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

std::optional<RenderError> TrackDecoder::open(const AVStream& stream, const std::string& path)
{
    m_path = path;
    if (auto failure = m_decoder.open(stream)) {
        return RenderError::ofSource(*failure, path);
    }
    m_frame.reset(av_frame_alloc());
    if (!m_frame) {
        return RenderError::reading(AVERROR(ENOMEM), "Cannot decode " + path);
    }
    m_layout.setNamed(m_decoder.context().ch_layout);
    return std::nullopt;
}

std::optional<RenderError> TrackDecoder::decode(const AVPacket* packet, const Sink& sink)
{
    for (;;) {
        const StreamDecoder::Sent sent = m_decoder.send(packet);
        if (sent == StreamDecoder::Sent::failed) {
            return failed();
        }
        // A decoder still holding frames takes the packet once they are out.
        if (auto error = receive(sink)) {
            return error;
        }
        if (sent == StreamDecoder::Sent::taken) {
            return std::nullopt;
        }
    }
}

std::optional<RenderError> TrackDecoder::receive(const Sink& sink)
{
    for (;;) {
        switch (m_decoder.receive(m_frame.get())) {
        case StreamDecoder::Received::frame:
            break;
        case StreamDecoder::Received::needsPacket:
        case StreamDecoder::Received::end:
            return std::nullopt;
        case StreamDecoder::Received::failed:
            return failed();
        }
        auto error = convert(*m_frame, sink);
        av_frame_unref(m_frame.get());
        if (error) {
            return error;
        }
    }
}

RenderError TrackDecoder::failed() const
{
    const SourceFailure& failure = m_decoder.failure();
    if (failure.step == SourceFailure::Step::undecodable) {
        return {RenderErrorKind::damagedSource, m_path + ": no packet of audio stream " +
                                                    std::to_string(m_decoder.stream().index) + " could be decoded"};
    }
    return RenderError::ofSource(failure, m_path);
}

// Every frame becomes float planes at the stream's rate and first layout; a stream that changes its
// format midway is converted back to the shape it started with.
std::optional<RenderError> TrackDecoder::convert(const AVFrame& frame, const Sink& sink)
{
    ChannelLayout frameLayout;
    frameLayout.setNamed(frame.ch_layout);
    if (!m_converter || frame.format != m_converterFormat || frame.sample_rate != m_converterRate ||
        av_channel_layout_compare(&frameLayout.get(), &m_converterLayout.get()) != 0) {
        SwrContext* context = nullptr;
        // This libswresample takes the layouts non-const; it only reads them.
        int result =
            swr_alloc_set_opts2(&context, const_cast<AVChannelLayout*>(&m_layout.get()), AV_SAMPLE_FMT_FLTP,
                                m_decoder.context().sample_rate, const_cast<AVChannelLayout*>(&frameLayout.get()),
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        m_converter.reset(context);
        if (result >= 0) {
            result = swr_init(context);
        }
        if (result < 0) {
            return RenderError::writing(result, "Cannot convert the samples of " + m_path);
        }
        m_converterFormat = frame.format;
        m_converterRate = frame.sample_rate;
        m_converterLayout = std::move(frameLayout);
    }
    const int channels = m_layout.get().nb_channels;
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
