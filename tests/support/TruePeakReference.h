#pragma once

// An independent true peak for checking the meter and the limiter: the signal reconstructed 64x
// between its samples with a long Kaiser-windowed sinc (128 taps per phase, flat to about
// 0.47 fs), computed in double. Plain C++; a test that uses it adds
// ${PROJECT_SOURCE_DIR}/tests/support/TruePeakReference.cpp to its SOURCES.

#include "TestSignals.h"

namespace TruePeakReference {

// dBTP over all channels; -inf for silence. Time before and after the audio counts as silence.
double truePeakDB(const TestSignals::Audio& audio);

} // namespace TruePeakReference
