#pragma once

#include "MeterWorker.h"

#include "engine/EngineMessages.h"
#include "libav/InterleavedFloats.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Meters a source's interleaved float frames as a measure request reads them, on a meter made for the stream's
// layout at its start, and reports how far it got every 100 ms or so.
class SourceMeter {
public:
    using Progress = std::function<void(std::int64_t read, std::int64_t total)>;

    // A mono source is measured as heard on two speakers with `dualMono`; `total` is the header's estimate.
    SourceMeter(bool dualMono, std::int64_t total, Progress progress);

    const InterleavedFloats::Sink& sink() const { return m_sink; }
    // Waits for the meter and reads it; a stream that decoded to nothing reads as silence.
    EngineMeasurement finish();

private:
    bool m_dualMono;
    std::int64_t m_total;
    Progress m_progress;
    std::unique_ptr<MeterWorker> m_meter;
    int m_channels = 0;
    int m_rate = 0;
    std::int64_t m_read = 0;
    std::chrono::steady_clock::time_point m_nextProgress;
    InterleavedFloats::Sink m_sink;
};
