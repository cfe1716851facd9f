#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <utility>

// Owning handles for the libav objects the engine opens.
struct OutputFormatFreer {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct InputFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
// For memory from av_malloc.
struct MemoryFreer {
    void operator()(void* memory) const { av_free(memory); }
};
struct AudioFifoFreer {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using OutputFormatHandle = std::unique_ptr<AVFormatContext, OutputFormatFreer>;
using InputFormatHandle = std::unique_ptr<AVFormatContext, InputFormatCloser>;
using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using ResamplerHandle = std::unique_ptr<SwrContext, ResamplerFreer>;
using AudioFifoHandle = std::unique_ptr<AVAudioFifo, AudioFifoFreer>;

// An owned channel layout: a custom order holds an allocated map, freed here.
class ChannelLayout {
public:
    ChannelLayout() = default;
    ~ChannelLayout() { av_channel_layout_uninit(&m_layout); }
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ChannelLayout(ChannelLayout&& other) noexcept
        : m_layout(std::exchange(other.m_layout, AVChannelLayout{}))
    {
    }
    ChannelLayout& operator=(ChannelLayout&& other) noexcept
    {
        if (this != &other) {
            av_channel_layout_uninit(&m_layout);
            m_layout = std::exchange(other.m_layout, AVChannelLayout{});
        }
        return *this;
    }

    const AVChannelLayout& get() const { return m_layout; }
    // Holds `given`; an unnamed layout is read as the default one for its width, as ffmpeg guesses it.
    void setNamed(const AVChannelLayout& given)
    {
        if (given.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(reset(), given.nb_channels);
        } else {
            av_channel_layout_copy(reset(), &given);
        }
    }
    // For libav to fill; whatever was held is freed first.
    AVChannelLayout* reset()
    {
        av_channel_layout_uninit(&m_layout);
        return &m_layout;
    }

private:
    AVChannelLayout m_layout{};
};
