#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a RIFF WAV keeps its samples, from its chunk headers alone: the data chunk's place and stated size and the
// format chunk's frame size and rate, beside the file's own size. A few reads of a few bytes each: libav's demuxer
// reads and scans the first 64 KiB of samples on every opening, which is most of the cost of checking a short file.
struct WavLayout {
    std::int64_t fileSize = 0;
    std::int64_t dataOffset = 0;
    // As the data chunk states it: 0 and 0xFFFFFFFF are the streaming writers' "unknown".
    std::int64_t dataSize = 0;
    // From the format chunk before the data; 0 without one.
    int blockAlign = 0;
    int sampleRate = 0;

    // A RIFF WAVE with a data chunk among its first chunks; nothing for anything else (RF64 included) or a file that
    // cannot be read.
    static std::optional<WavLayout> read(const std::string& path);

    bool statesDataSize() const { return dataSize != 0 && dataSize != 0xFFFFFFFF; }
    // The frames the file holds: those the data chunk states, as far as its bytes reach. 0 when unknown.
    std::int64_t heldFrames() const;
};
