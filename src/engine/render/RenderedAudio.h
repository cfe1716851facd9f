#pragma once

#include <cstdint>

// What a finished render wrote.
struct RenderedAudio {
    // Per channel, at `sampleRate`; what went into the encoder.
    std::int64_t sampleFrames = 0;
    int sampleRate = 0;
    int channels = 0;
    bool dithered = false;
    bool coverCopied = false;
    // Packets the source's decoder refused (a damaged stretch); the rest was rendered.
    std::int64_t skippedPackets = 0;

    bool operator==(const RenderedAudio&) const = default;
};
