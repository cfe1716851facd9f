#pragma once

#include "loudness/meter/LoudnessMeter.h"
#include "render/AudioRenderer.h"
#include "render/RenderError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One audio track of a file as measured, with what describes it in the file.
struct MeasuredTrack {
    int stream = 0;
    // Its place among the file's audio tracks, from 1.
    int number = 0;
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t bitRate = 0;
    std::string language;
    std::string title;
    bool isDefault = false;
    std::int64_t frames = 0;
    std::int64_t skippedPackets = 0;
    MeterReading reading;
    std::vector<std::uint8_t> blockHistogram;
    std::vector<std::uint8_t> curve;

    bool operator==(const MeasuredTrack&) const = default;
};

// Measures every audio track of a file in one read of it, each on its own meter.
class TrackMeter {
public:
    // `dualMono`: a mono track is measured as heard on two speakers. `progress` hears bytes read.
    static std::optional<RenderError> measure(const std::string& path, bool dualMono,
                                              std::vector<MeasuredTrack>& tracks, const RenderProgress& progress = {});
};
