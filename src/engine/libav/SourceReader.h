#pragma once

#include "libav/LibavHandles.h"
#include "libav/SourceFailure.h"
#include "libav/StreamDecoder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Demuxes a source file and decodes one of its audio streams (the first unless told), one frame at a time:
// what rendering, measuring and the tagging check all read through.
class SourceReader {
public:
    enum class Read { frame, end, failed };

    SourceReader() = default;
    // Decoding through `calls` in place of libav's own.
    explicit SourceReader(StreamDecoder::Calls calls)
        : m_decoder(std::move(calls))
    {
    }

    // `path` is the file name's bytes, whatever they are. `cancelled`, when given, also interrupts a
    // read that blocks (a slow or hung mount). `audioTrack` counts from 0 among the audio streams.
    std::optional<SourceFailure> open(const std::string& path, const std::atomic<bool>* cancelled = nullptr,
                                      int audioTrack = 0);
    // Over a container already opened, its streams read.
    std::optional<SourceFailure> open(InputFormatHandle opened, int audioTrack = 0);
    // Opens `path` as open() does, on the allowed demuxers and the file protocol only, and reads its
    // streams' parameters unless told not to; `opened` holds it on success.
    static std::optional<SourceFailure> openContainer(const std::string& path, const std::atomic<bool>* cancelled,
                                                      InputFormatHandle& opened, bool streamInfo = true);

    // av_read_frame's `result` is a failure, not the end: a system error (the source is unreadable) or
    // a cancellation. A demuxer that meets damaged data ends the stream there.
    static bool isReadFailure(int result);

    // The next decoded frame; at `failed`, failure() says why. A demuxer that meets damaged data ends
    // the stream there, but a system error while reading fails: what was read is not the file.
    Read read(AVFrame* frame);
    const SourceFailure& failure() const { return m_failure; }
    const std::string& path() const { return m_path; }

    // Keeps every frame read from here on, up to `maxBytes` of samples, so that replay() gives them again without a
    // second decode. Past the cap the kept frames are let go and keepsAll() turns false.
    void keepFrames(std::size_t maxBytes);
    bool keepsAll() const { return m_keeping; }
    // Once the stream has ended with every frame kept: read() gives the kept frames from the first, then the end.
    void replay();

    const AVFormatContext* format() const { return m_format.get(); }
    const AVStream* audioStream() const { return m_audio; }
    // The first attached picture with data, or null.
    const AVStream* coverStream() const { return m_cover; }
    const AVCodecContext* decoder() const { return &m_decoder.context(); }

    // The stream's length as its header promises it; 0 when unknown or only guessed. Read once per opening: a cut
    // WAV's promise is read from the file.
    std::int64_t expectedSampleFrames() const;
    // The stream's length as well as the headers tell it, a guess from the bit rate included; -1 when unknown.
    std::int64_t estimatedSampleFrames() const;
    // Significant bits of a decoded sample: the stored width, 24 for float.
    int precisionBits() const { return m_decoder.precisionBits(); }
    bool isLossless() const { return m_decoder.isLossless(); }
    // The depth "keep" gives: 16 for a source of 16 bits or fewer, 24 for anything wider or float.
    int keptBitDepth() const { return precisionBits() <= 16 ? 16 : 24; }
    std::int64_t skippedPackets() const { return m_decoder.skippedPackets(); }
    const std::vector<TimeStretch>& undecodable() const { return m_decoder.undecodable(); }
    std::int64_t decodedSampleFrames() const { return m_replaying ? m_replayedFrames : m_decoder.decodedFrames(); }

private:
    void findStreams(int audioTrack);
    std::int64_t promisedSampleFrames() const;
    bool feedDecoder();
    void keep(const AVFrame* frame);
    Read replayed(AVFrame* frame);

    std::string m_path;
    InputFormatHandle m_format;
    StreamDecoder m_decoder;
    PacketHandle m_packet;
    const AVStream* m_audio = nullptr;
    const AVStream* m_cover = nullptr;
    bool m_packetPending = false;
    bool m_inputEnded = false;
    SourceFailure m_failure;
    bool m_keeping = false;
    bool m_replaying = false;
    std::size_t m_keepLimit = 0;
    std::size_t m_keptBytes = 0;
    std::size_t m_replayed = 0;
    std::int64_t m_replayedFrames = 0;
    std::vector<FrameHandle> m_kept;
    mutable std::optional<std::int64_t> m_expectedFrames;
};
