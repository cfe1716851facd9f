#pragma once

#include <QString>

// The one gain every track of an album takes, planned from all its measured tracks.
struct AlbumGain {
    // The folder of the album's sources; "." for files given on their own and for a whole batch.
    QString album;
    double gain = 0;
    // BS.1770-4 gating over the blocks of all its measured tracks together.
    double loudness = 0;
    // The highest true peak of its tracks.
    double truePeak = 0;
    bool isPeakLimited = false;

    bool operator==(const AlbumGain&) const = default;
};
