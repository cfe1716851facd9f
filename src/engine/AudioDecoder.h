#pragma once

#include "libav/InterleavedFloats.h"
#include "libav/LibavHandles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Decodes the first audio stream of a file into interleaved float frames at the file's own rate,
// in chunks of a fixed size: memory does not grow with the file's length.
class AudioDecoder {
public:
    struct Error {
        // A source that is not there or may not be read is told apart from one that is damaged.
        enum class Kind {
            openFailed,
            noAudioStream,
            decoderFailed,
            decodeFailed,
            sourceMissing,
            permissionDenied,
            unsupportedFormat,
            outOfMemory,
        };
        Kind kind = Kind::openFailed;
        std::string message;
    };

    using Sink = InterleavedFloats::Sink;

    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // `path` is the file name's bytes, whatever they are.
    std::optional<Error> open(const std::string& path);
    // The stream's length in frames as its headers tell it; -1 when unknown.
    int64_t estimatedFrames() const { return m_estimatedFrames; }
    // Decodes to the end. Damaged packets are skipped as ffmpeg skips them; a file that stops
    // early (truncated) ends where the readable data ends. Fails only when nothing decodes.
    std::optional<Error> decode(const Sink& sink);

    int64_t decodedFrames() const { return m_floats.convertedFrames(); }
    int64_t skippedPackets() const { return m_skippedPackets; }

    static constexpr int chunkFrames = InterleavedFloats::chunkFrames;

private:
    std::optional<Error> convert(const AVFrame* frame, const Sink& sink);

    InputFormatHandle m_opened;
    AVFormatContext* m_format = nullptr; // m_opened's
    CodecContextHandle m_codec;
    PacketHandle m_packet;
    FrameHandle m_frame;
    int m_stream = -1;
    int64_t m_estimatedFrames = -1;
    int64_t m_skippedPackets = 0;
    InterleavedFloats m_floats;
};
