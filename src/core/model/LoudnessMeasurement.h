#pragma once

#include <QByteArray>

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

    bool operator==(const LoudnessMeasurement&) const = default;
};
