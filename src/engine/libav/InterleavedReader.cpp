#include "libav/InterleavedReader.h"

extern "C" {
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace {

SourceFailure outOfMemory()
{
    return {SourceFailure::Step::outOfMemory, AVERROR(ENOMEM), {}};
}

} // namespace

std::optional<SourceFailure> InterleavedReader::read(const Sink& sink)
{
    m_frame.reset(av_frame_alloc());
    if (!m_frame) {
        return outOfMemory();
    }
    for (;;) {
        const SourceReader::Read read = m_source.read(m_frame.get());
        if (read == SourceReader::Read::failed) {
            return m_source.failure();
        }
        if (read == SourceReader::Read::end) {
            break;
        }
        auto failure = convert(m_frame.get(), sink);
        av_frame_unref(m_frame.get());
        if (failure) {
            return failure;
        }
    }
    drain(sink);
    return std::nullopt;
}

std::optional<SourceFailure> InterleavedReader::configure(const AVFrame* frame)
{
    if (!m_started) {
        if (frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0) {
            return SourceFailure{SourceFailure::Step::absurdShape, AVERROR_INVALIDDATA,
                                 "a frame without channels or rate"};
        }
        m_outLayout.setNamed(frame->ch_layout);
        m_outRate = frame->sample_rate;
        m_buffer.reset(static_cast<float*>(av_malloc(sizeof(float) * static_cast<size_t>(chunkFrames) *
                                                     static_cast<size_t>(m_outLayout.get().nb_channels))));
        if (!m_buffer) {
            return outOfMemory();
        }
    }
    if (m_swr && m_inFormat == frame->format && m_inRate == frame->sample_rate &&
        av_channel_layout_compare(&m_inLayout.get(), &frame->ch_layout) == 0) {
        return std::nullopt;
    }
    // A stream whose shape changes midway is converted back to the shape it started with.
    m_swr.reset();
    ChannelLayout in;
    in.setNamed(frame->ch_layout);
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
        return SourceFailure{code == AVERROR(ENOMEM) ? SourceFailure::Step::outOfMemory
                                                     : SourceFailure::Step::absurdShape,
                             code, "cannot convert the samples"};
    }
    av_channel_layout_copy(m_inLayout.reset(), &frame->ch_layout);
    m_inFormat = frame->format;
    m_inRate = frame->sample_rate;
    return std::nullopt;
}

std::optional<SourceFailure> InterleavedReader::convert(const AVFrame* frame, const Sink& sink)
{
    if (auto failure = configure(frame)) {
        return failure;
    }
    if (!m_started) {
        m_started = true;
        if (sink.start) {
            sink.start(m_outLayout.get(), m_outRate);
        }
    }
    float* buffer = sink.room ? sink.room() : m_buffer.get();
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buffer)};
    const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
    const int count = swr_convert(m_swr.get(), out, chunkFrames, in, frame->nb_samples);
    if (count > 0) {
        m_frames += count;
        sink.frames(buffer, static_cast<size_t>(count));
        // A frame longer than the chunk stays in the resampler until drained.
        drain(sink);
    }
    return std::nullopt;
}

void InterleavedReader::drain(const Sink& sink)
{
    if (!m_swr) {
        return;
    }
    for (;;) {
        float* buffer = sink.room && m_started ? sink.room() : m_buffer.get();
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buffer)};
        const int count = swr_convert(m_swr.get(), out, chunkFrames, nullptr, 0);
        if (count <= 0) {
            return;
        }
        m_frames += count;
        sink.frames(buffer, static_cast<size_t>(count));
    }
}
