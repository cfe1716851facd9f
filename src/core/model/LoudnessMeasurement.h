#pragma once

#include <QString>

#include <optional>

// One analysis pass; any value may be infinite.
struct LoudnessMeasurement {
    double inputI = 0;
    double inputTP = 0;
    double inputLRA = 0;
    double inputThresh = 0;
    double targetOffset = 0;

    // Reads the last JSON block of the analysis filter from ffmpeg's error output.
    static std::optional<LoudnessMeasurement> parse(const QString& ffmpegOutput);

    bool operator==(const LoudnessMeasurement&) const = default;
};
