#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What must not change when only a file's tags do: a digest of its first audio stream's demuxed
// packets and, when asked, of the samples they decode to.
struct AudioIdentity {
    std::array<std::uint8_t, 16> packets{};
    std::int64_t packetCount = 0;
    std::int64_t packetBytes = 0;
    // FLAC's STREAMINFO MD5 of the unencoded audio; zero elsewhere.
    std::array<std::uint8_t, 16> streamInfoMd5{};
    // Absent unless decoding was asked for.
    std::optional<std::array<std::uint8_t, 16>> samples;
    std::int64_t sampleFrames = 0;

    bool operator==(const AudioIdentity&) const = default;

    // Bytes read so far, of the file's size.
    using Progress = std::function<void(std::int64_t done)>;
    // Absent when the file cannot be demuxed or holds no audio.
    static std::optional<AudioIdentity> of(const std::string& path, bool decode, const Progress& progress = {});
};
