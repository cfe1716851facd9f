#pragma once

#include <QString>

#include <optional>

// One audio track of a video file as it was written; the file's report row repeats per track.
struct TrackResult {
    // Its place among the file's audio tracks, from 1.
    int number = 0;
    // Codec names as the engine gives them ("aac", "dts", "flac").
    QString sourceCodec;
    QString codec;
    QString language;
    QString title;
    int channels = 0;
    std::optional<double> originalLUFS;
    std::optional<double> finalLUFS;
    std::optional<double> appliedGain;
    std::optional<double> truePeak;
    std::optional<double> sourceTruePeak;
    std::optional<double> loudnessRange;
    std::optional<double> limiterReduction;
    // The track's gain was lowered under the ceiling: it stays below the target.
    bool peakLimited = false;
    // The track's own file, when a video's tracks were written to audio files one by one; empty when the
    // track is part of the file the row names.
    QString outputFileName = {};

    bool operator==(const TrackResult&) const = default;
};
