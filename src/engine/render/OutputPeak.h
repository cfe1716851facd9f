#pragma once

#include "render/RenderSpec.h"

#include <optional>

// How the render's meter comes by the output's true peak when the source's is known (RenderSpec::
// sourceTruePeakDBTP): where it starts looking for it, or, for an output that is the source times the gain and
// nothing else, the peak itself.
struct OutputPeak {
    // Dither, a limiter, a resampler or another layout change the samples beyond the gain: `linear` false.
    static OutputPeak of(const RenderSpec& spec, bool linear, int outputBits);

    // A decibel under where the gain and the limiter put the peak.
    std::optional<double> floorDBTP;
    // The source's peak moved by the gain, raised by what rounding to `outputBits` and float arithmetic can add:
    // never under what the meter would read on the written samples, and within 0.001 dB of it at 24 bits.
    std::optional<double> derivedDBTP;

    bool operator==(const OutputPeak&) const = default;
};
