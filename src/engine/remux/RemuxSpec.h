#pragma once

#include "render/RenderSpec.h"
#include "render/RenderedAudio.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The gain one audio track of a video file is written with.
struct RemuxTrackSpec {
    // The track's stream index in the source.
    int stream = 0;
    double gainDB = 0;
    std::optional<RenderLimiter> limiter;

    bool operator==(const RemuxTrackSpec&) const = default;
};

// What one remux writes: the source's container again, every stream in its order, the listed audio
// tracks re-encoded with their gains and every other stream copied as it is.
struct RemuxSpec {
    // mp4, mov, matroska or webm.
    std::string muxer;
    // An audio track not listed is written with no gain.
    std::vector<RemuxTrackSpec> tracks;
    // A stream the muxer refuses is left out (and named) instead of failing the file.
    bool dropUnsupported = false;

    bool operator==(const RemuxSpec&) const = default;
};

// What one re-encoded audio track became.
struct RemuxedTrack {
    int stream = 0;
    // Codec names as libav gives them ("aac", "dts", "flac").
    std::string sourceCodec;
    std::string codec;
    // Written with the container's stand-in codec: the source's has no encoder here.
    bool substituted = false;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t bitRate = 0;
    // At the output's rate: what went into the encoder; at the source's rate: what was decoded.
    std::int64_t sampleFrames = 0;
    std::int64_t sourceFrames = 0;
    int sourceSampleRate = 0;
    std::int64_t skippedPackets = 0;
    std::vector<TimeStretch> undecodable;
    double limiterReductionDB = 0;
    double limiterExcessDB = 0;

    bool operator==(const RemuxedTrack&) const = default;
};

// A stream left out because the muxer refused it.
struct DroppedStream {
    int stream = 0;
    // "video", "subtitle", "data", "attachment", "audio"
    std::string type;
    std::string codec;

    bool operator==(const DroppedStream&) const = default;
};

struct RemuxedFile {
    std::vector<RemuxedTrack> tracks;
    std::vector<DroppedStream> dropped;
    std::uint64_t outputDevice = 0;
    std::uint64_t outputInode = 0;

    bool operator==(const RemuxedFile&) const = default;
};
