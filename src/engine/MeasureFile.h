#pragma once

#include "base/Result.h"
#include "engine/EngineMessages.h"
#include "libav/InterleavedReader.h"
#include "libav/SourceFailure.h"
#include "loudness/meter/LoudnessMeter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Decodes a file and meters it: a measure request, and the verification of a lossy render.
class MeasureFile {
public:
    // Frames decoded of the header's estimate (0 when unknown), every 100 ms or so.
    using Progress = std::function<void(std::int64_t read, std::int64_t total)>;

    // A mono file is measured as heard on two speakers with `dualMono`.
    static Result<EngineMeasurement, EngineError> measure(const std::string& path, bool dualMono,
                                                          const Progress& progress);
    // The same over a source already open, read to its end.
    static Result<EngineMeasurement, EngineError> measure(InterleavedReader& opened, bool dualMono,
                                                          const Progress& progress);
    // The measure answer for a source that could not be read: a source that is not there or may not be read is
    // told apart from one that is damaged, and from one the engine cannot decode.
    static EngineError errorOf(const SourceFailure& failure);
    // A reading taken elsewhere (the render's own meter), with its block histogram and curve bytes.
    static EngineMeasurement measurementOf(const MeterReading& reading, const std::vector<std::uint8_t>& histogram,
                                           const std::vector<std::uint8_t>& curve, int sampleRate, int channels,
                                           std::int64_t frames);
};
