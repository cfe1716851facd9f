#pragma once

// A stretch of a file, in seconds from its start.
struct TimeStretch {
    double start = 0;
    double end = 0;

    bool operator==(const TimeStretch&) const = default;
};
