#pragma once

#include "model/TrackResult.h"

#include <QByteArray>
#include <QList>

#include <limits>

// One measurement of a source; any value may be infinite.
struct LoudnessMeasurement {
    double inputI = 0;
    double inputTP = 0;
    double inputLRA = 0;
    double inputThresh = 0;
    double targetOffset = 0;
    // The gated blocks (GatedBlockHistogram::toBytes(), at most 11.2 KB), for an album's loudness.
    QByteArray blockHistogram = {};
    // The loudness over time, LoudnessCurve::toBytes() (at most 8 KB); empty when not kept.
    QByteArray curve = {};
    // LUFS: the loudest 400 ms block and 3 s window; -inf when none sounds.
    double momentaryMax = -std::numeric_limits<double>::infinity();
    double shortTermMax = -std::numeric_limits<double>::infinity();
    // The decoded stream's rate and channel count; 0 when not known.
    int sampleRate = 0;
    int channels = 0;
    // A video file: each of its audio tracks as measured (their source fields); the values above are the first's.
    QList<TrackResult> tracks = {};

    bool operator==(const LoudnessMeasurement&) const = default;
};
