#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What tag mode wrote into a file (or found there already): ReplayGain 2.0 values, and for Opus the
// R128 gains relative to -23 LUFS.
struct LoudnessTags {
    static constexpr double defaultReferenceLUFS = -18.0;

    double referenceLUFS = defaultReferenceLUFS;
    double trackGain = 0;
    // Linear.
    double trackPeak = 0;
    std::optional<double> albumGain = std::nullopt;
    std::optional<double> albumPeak = std::nullopt;
    // Opus only: the Q7.8 integers written.
    std::optional<int> r128TrackGain = std::nullopt;
    std::optional<int> r128AlbumGain = std::nullopt;
    // Loudness tags of another scheme left in the file as they were.
    QStringList otherTags = {};
    // Tagged in place (the file has other links) instead of replaced.
    bool inPlace = false;

    bool operator==(const LoudnessTags&) const = default;
};

// Why a file's tags were not written.
enum class TagWriteProblem {
    notWritable = 1,
    diskFull,
    readOnlyDisk,
    unsupportedFormat,
    audioChanged,
    silent,
    other,
};
