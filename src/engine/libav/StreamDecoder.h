#pragma once

#include "libav/LibavHandles.h"
#include "libav/SourceFailure.h"
#include "libav/TimeStretch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Decodes one audio stream: packets in, frames out. Packets the decoder refuses are skipped and
// counted, with where they lie, as the ffmpeg program skips them; running out of memory fails, and
// so does a stream of which not one packet decodes.
class StreamDecoder {
public:
    // The two libav calls decoding goes through; a test may answer in their place.
    struct Calls {
        std::function<int(AVCodecContext*, const AVPacket*)> send = avcodec_send_packet;
        std::function<int(AVCodecContext*, AVFrame*)> receive = avcodec_receive_frame;
    };
    enum class Sent { taken, full, failed };
    enum class Received { frame, needsPacket, end, failed };

    StreamDecoder() = default;
    explicit StreamDecoder(Calls calls)
        : m_calls(std::move(calls))
    {
    }

    std::optional<SourceFailure> open(const AVStream& stream);
    // Hands over `packet`, or with null the end of the stream. At `full` the decoder holds frames
    // still to receive; the same packet goes in after them.
    Sent send(const AVPacket* packet);
    Received receive(AVFrame* frame);
    // Why send or receive failed.
    const SourceFailure& failure() const { return m_failure; }

    const AVCodecContext& context() const { return *m_context; }
    const AVStream& stream() const { return *m_stream; }
    // Significant bits of a decoded sample: the stored width, 24 for float.
    int precisionBits() const { return precisionBitsOf(*m_context); }
    // The codec keeps every sample (PCM, FLAC, ALAC…), not only what a listener hears.
    bool isLossless() const { return isLosslessCodec(m_stream->codecpar->codec_id); }
    static int precisionBitsOf(const AVCodecContext& decoder);
    static bool isLosslessCodec(AVCodecID codec);
    // Samples stored as they sound (PCM of any width and order), which decoding only copies.
    static bool isPcmCodec(AVCodecID codec)
    {
        return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
    }

    std::int64_t decodedFrames() const { return m_decodedFrames; }
    std::int64_t skippedPackets() const { return m_skippedPackets; }
    // Where the skipped packets lie, neighbours joined.
    const std::vector<TimeStretch>& undecodable() const { return m_undecodable; }

private:
    void skipped();
    void fail(SourceFailure::Step step, int code);

    Calls m_calls;
    const AVStream* m_stream = nullptr;
    CodecContextHandle m_context;
    bool m_flushed = false;
    int m_lastError = 0;
    double m_lastPacketStart = 0;
    double m_lastPacketEnd = 0;
    std::int64_t m_decodedFrames = 0;
    std::int64_t m_skippedPackets = 0;
    std::vector<TimeStretch> m_undecodable;
    SourceFailure m_failure;
};
