#pragma once

// Test material for the limiter and the renders that use it, as interleaved float frames:
// a tone, speech-like bursts at a chosen peak-to-loudness ratio, a drum loop, and a sine at fs/4
// whose crests fall between samples. Plain C++ over the meter. A test that uses them adds
// ${PROJECT_SOURCE_DIR}/tests/support/TestSignals.cpp to its SOURCES.

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace TestSignals {

struct Audio {
    std::size_t channels = 1;
    int rate = 48000;
    std::vector<float> samples; // interleaved

    std::size_t frames() const { return samples.size() / channels; }
};

void scale(Audio& audio, double decibels);
Audio speech(std::size_t channels, int rate, double seconds, double plr);
Audio drums(std::size_t channels, int rate, double seconds);
Audio sine(std::size_t channels, int rate, double seconds, double frequency, double phase);
// "tone", "speech 18", "speech 22", "drums", "fs/4", and short pieces for true-peak checks:
// "0.45 fs" (a tone), and, band-limited to 0.45 fs, "bright noise", "band-limited drums" and
// "clipped drums".
Audio material(const QByteArray& kind, std::size_t channels, int rate);

} // namespace TestSignals
