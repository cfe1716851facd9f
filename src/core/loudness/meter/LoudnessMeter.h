#pragma once

#include "loudness/meter/GatedBlockHistogram.h"
#include "loudness/meter/LoudnessCurve.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

// How a channel counts in the loudness sum (BS.1770-4 channel weights).
enum class MeterChannel {
    front,    // left, right, centre and anything unnamed: weight 1.0
    surround, // side and back channels: weight 1.41
    excluded, // LFE: left out
    dualMono, // a mono channel heard on two speakers (+3.01 dB); mono meters only
};

struct MeterReading {
    double integrated = 0;        // LUFS; -inf for silence or less than one 400 ms block
    double loudnessRange = 0;     // LU; 0 below 3 s
    double relativeThreshold = 0; // LUFS; -inf when no block passes the absolute gate
    double truePeak = 0;          // dBTP; -inf for digital silence
    // LUFS: the loudest 400 ms window on any 10 ms step and the loudest 3 s window on any 100 ms step
    // (missing 50 ms of 3 s costs under 0.1 LU, of 400 ms 0.6 LU); -inf when none sounds.
    double momentaryMax = -std::numeric_limits<double>::infinity();
    double shortTermMax = -std::numeric_limits<double>::infinity();

    bool operator==(const MeterReading&) const = default;
};

// Streaming BS.1770-4 / EBU Tech 3341-3342 meter over interleaved float frames, with the numbers
// libebur128 gives: K-weighted energies per 100 ms step, from which the 400 ms blocks, the 3 s
// windows, the gating and the range follow. Pure C++: no Qt. It allocates only when a 0.1 LU bin
// of the block or short-term histograms is first used (at most 800 each), for the curve, and for
// the exact list of gated blocks (8 bytes per 100 ms, 0.3 MB an hour whatever the layout).
class LoudnessMeter {
public:
    LoudnessMeter(std::vector<MeterChannel> channels, double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Adds frames of channelCount() interleaved samples each.
    void addFrames(const float* interleaved, std::size_t frames);
    // addFrames in its two halves, the loudness and the true peak, which share no state: a caller
    // may run them on two threads at once. Each must see every frame once and in order, and
    // nothing is read until both have.
    void addLoudnessFrames(const float* interleaved, std::size_t frames);
    void addPeakFrames(const float* interleaved, std::size_t frames);
    MeterReading reading() const;
    // Before the first frame: a true peak known to lie at or over `floorDBTP` is found skipping whatever cannot
    // pass it. Unless truePeakPassedFloor(), the peak lies somewhere under it: the reading's is not one to keep.
    void expectTruePeakOver(double floorDBTP);
    bool truePeakPassedFloor() const;
    // Before the first frame: the true peak is known elsewhere; the reading's is -inf.
    void skipTruePeak();
    bool skipsTruePeak() const;

    // LUFS over the 400 ms and the 3 s up to the last whole 100 ms step (time before the first
    // frame counts as silence); -inf while those are silent.
    double momentaryLoudness() const;
    double shortTermLoudness() const;

    // The gated 400 ms blocks so far, for the loudness of an album (albumIntegratedLoudness).
    GatedBlockHistogram blockHistogram() const;
    // Short-term loudness once a second, the loudest momentary block and the loudness range band.
    LoudnessCurve curve() const;

    std::size_t channelCount() const;
    double sampleRate() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
