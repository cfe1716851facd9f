#pragma once

#include "libav/LibavHandles.h"
#include "render/RenderError.h"
#include "render/RenderedAudio.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Demuxes a source file and decodes its first audio stream, one frame at a time.
class RenderSource {
public:
    enum class Read { frame, end, failed };

    // `cancelled`, when given, also interrupts a read that blocks (a slow or hung mount).
    std::optional<RenderError> open(const std::string& path, const std::atomic<bool>* cancelled = nullptr);

    // The next decoded frame; at `failed`, error() says why. Packets the decoder refuses are
    // skipped and counted, as the ffmpeg program does; a demuxer that meets damaged data ends
    // the stream there, but a system error while reading fails the render.
    Read read(AVFrame* frame);

    // Keeps every frame read from here on, up to `maxBytes` of samples, so that replay() gives them again without a
    // second decode. Past the cap the kept frames are let go and keepsAll() turns false.
    void keepFrames(std::size_t maxBytes);
    bool keepsAll() const { return m_keeping; }
    // Once the stream has ended with every frame kept: read() gives the kept frames from the first, then the end.
    void replay();

    // Opens `path` as RenderSource does, on the allowed demuxers and the file protocol only, and reads
    // its streams' parameters; `opened` holds it on success.
    static std::optional<RenderError> openContainer(const std::string& path, const std::atomic<bool>* cancelled,
                                                    InputFormatHandle& opened);
    const RenderError& error() const { return m_error; }
    const std::string& path() const { return m_path; }

    const AVFormatContext* format() const { return m_format.get(); }
    const AVStream* audioStream() const { return m_audio; }
    // The first attached picture with data, or null.
    const AVStream* coverStream() const { return m_cover; }
    const AVCodecContext* decoder() const { return m_decoder.get(); }

    // The stream's length from its header; 0 when unknown.
    std::int64_t expectedSampleFrames() const;
    // Significant bits of a decoded sample: the stored width, 24 for float.
    int precisionBits() const;
    // The source's codec keeps every sample (PCM, FLAC, ALAC…), not only what a listener hears.
    bool isLossless() const;
    static int precisionBitsOf(const AVCodecContext& decoder);
    static bool isLosslessCodec(AVCodecID codec);
    // The depth "keep" gives: 16 for a source of 16 bits or fewer, 24 for anything wider or float.
    int keptBitDepth() const { return precisionBits() <= 16 ? 16 : 24; }
    std::int64_t skippedPackets() const { return m_skippedPackets; }
    // Where the skipped packets lie, in seconds from the start, neighbours joined.
    const std::vector<TimeStretch>& undecodable() const { return m_undecodable; }
    std::int64_t decodedSampleFrames() const { return m_decodedFrames; }

private:
    void findStreams();
    bool feedDecoder();
    void skipped(double start, double end);
    void keep(const AVFrame* frame);

    std::string m_path;
    InputFormatHandle m_format;
    CodecContextHandle m_decoder;
    PacketHandle m_packet;
    const AVStream* m_audio = nullptr;
    const AVStream* m_cover = nullptr;
    bool m_packetPending = false;
    bool m_inputEnded = false;
    bool m_flushSent = false;
    std::int64_t m_skippedPackets = 0;
    std::int64_t m_decodedFrames = 0;
    // A cut WAV's length from its data chunk, which libav does not take.
    std::int64_t m_promisedFrames = 0;
    double m_lastPacketStart = 0;
    double m_lastPacketEnd = 0;
    std::vector<TimeStretch> m_undecodable;
    RenderError m_error;
    bool m_keeping = false;
    bool m_replaying = false;
    std::size_t m_keepLimit = 0;
    std::size_t m_keptBytes = 0;
    std::size_t m_replayed = 0;
    std::vector<FrameHandle> m_kept;
};
