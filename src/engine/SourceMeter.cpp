#include "SourceMeter.h"

#include "ChannelWeights.h"
#include "MeasureFile.h"

#include <cmath>

namespace {

// A progress line this often keeps the controller's liveness watch fed, however slow the source.
constexpr std::chrono::milliseconds progressInterval{100};

} // namespace

SourceMeter::SourceMeter(bool dualMono, std::int64_t total, Progress progress)
    : m_dualMono(dualMono)
    , m_total(total)
    , m_progress(std::move(progress))
    , m_nextProgress(std::chrono::steady_clock::now() + progressInterval)
{
    m_sink.start = [this](const AVChannelLayout& layout, int sampleRate) {
        m_channels = layout.nb_channels;
        m_rate = sampleRate;
        std::vector<MeterChannel> weights = ChannelWeights::forLayout(layout);
        if (m_dualMono && weights.size() == 1) {
            weights.front() = MeterChannel::dualMono;
        }
        m_meter = std::make_unique<MeterWorker>(std::make_unique<LoudnessMeter>(std::move(weights), sampleRate),
                                                InterleavedFloats::chunkFrames);
    };
    m_sink.frames = [this](const float* interleaved, std::size_t frames) {
        m_meter->push(interleaved, frames);
        m_read += static_cast<std::int64_t>(frames);
        if (m_progress && std::chrono::steady_clock::now() >= m_nextProgress) {
            m_nextProgress = std::chrono::steady_clock::now() + progressInterval;
            m_progress(m_read, m_total);
        }
    };
}

EngineMeasurement SourceMeter::finish()
{
    if (!m_meter) {
        return MeasureFile::measurementOf(MeterReading{-INFINITY, 0, -INFINITY, -INFINITY},
                                          GatedBlockHistogram().toBytes(), LoudnessCurve().toBytes(), m_rate,
                                          m_channels, m_read);
    }
    const MeterReading reading = m_meter->finish();
    return MeasureFile::measurementOf(reading, m_meter->meter().blockHistogram().toBytes(),
                                      m_meter->meter().curve().toBytes(), m_rate, m_channels, m_read);
}
