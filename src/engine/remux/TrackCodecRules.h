#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

// How one audio track of a video file is written again: with its own codec where the engine has a
// stable encoder for it that the muxer takes, else with the container's stand-in (AAC for MP4 and
// MOV, FLAC for Matroska, Opus for WebM).
struct TrackCodec {
    const AVCodec* encoder = nullptr;
    // bit/s; 0 for the lossless codecs and MP3's VBR.
    std::int64_t bitRate = 0;
    int sampleRate = 0;
    // 16 or 24 for PCM and FLAC; 0 for the lossy codecs.
    int bitDepth = 0;
    // The source's codec had no encoder here, or the muxer refused it.
    bool substituted = false;
};

class TrackCodecRules {
public:
    // `precisionBits` is the decoded samples' significant width (TrackDecoder::precisionBits).
    static TrackCodec choose(const AVCodecParameters& source, int precisionBits, const AVOutputFormat& muxer);
    // AAC's bit rate for a source of `sourceBitRate` (0: unknown): at least 128 kbit/s per stereo pair,
    // rounded up to a standard step.
    static std::int64_t aacBitRate(std::int64_t sourceBitRate, int channels);
};
