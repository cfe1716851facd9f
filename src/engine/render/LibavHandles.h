/*
 * Ties each libav object to a unique_ptr whose deleter calls the library's matching free function,
 * so an early return or an exception releases whatever was already allocated. unique_ptr skips the
 * deleter for a null pointer, so an empty handle needs no check.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>

// Owning handles for the libav objects of one render.
struct InputFormatCloser {
    // Only for contexts opened with avformat_open_input: a muxing context must be freed with
    // avformat_free_context instead.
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
struct AudioFifoFreer {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using InputFormatHandle = std::unique_ptr<AVFormatContext, InputFormatCloser>;
using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using ResamplerHandle = std::unique_ptr<SwrContext, ResamplerFreer>;
using AudioFifoHandle = std::unique_ptr<AVAudioFifo, AudioFifoFreer>;
