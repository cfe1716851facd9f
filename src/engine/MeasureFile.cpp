#include "MeasureFile.h"

#include "AudioDecoder.h"
#include "ChannelWeights.h"
#include "MeterWorker.h"

#include "loudness/meter/LoudnessMeter.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace {

// A progress line this often keeps the controller's liveness watch fed, however slow the source.
constexpr std::chrono::milliseconds progressInterval{100};

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QString kindName(AudioDecoder::Error::Kind kind)
{
    switch (kind) {
    case AudioDecoder::Error::Kind::openFailed:
        return QStringLiteral("openFailed");
    case AudioDecoder::Error::Kind::noAudioStream:
        return QStringLiteral("noAudioStream");
    case AudioDecoder::Error::Kind::decoderFailed:
        return QStringLiteral("decoderFailed");
    case AudioDecoder::Error::Kind::decodeFailed:
        return QStringLiteral("decodeFailed");
    case AudioDecoder::Error::Kind::unsupportedFormat:
        return QStringLiteral("unsupportedFormat");
    case AudioDecoder::Error::Kind::outOfMemory:
        return QStringLiteral("outOfMemory");
    case AudioDecoder::Error::Kind::sourceMissing:
        return QStringLiteral("sourceMissing");
    case AudioDecoder::Error::Kind::permissionDenied:
        return QStringLiteral("permissionDenied");
    }
    return QStringLiteral("decodeFailed");
}

EngineError errorOf(const AudioDecoder::Error& error)
{
    return {kindName(error.kind),
            QString::fromUtf8(error.message.data(), static_cast<qsizetype>(error.message.size()))};
}

} // namespace

EngineMeasurement MeasureFile::measurementOf(const MeterReading& reading, const std::vector<std::uint8_t>& histogram,
                                             const std::vector<std::uint8_t>& curve, int sampleRate, int channels,
                                             std::int64_t frames)
{
    EngineMeasurement measurement;
    measurement.integrated = reading.integrated;
    measurement.truePeak = reading.truePeak;
    measurement.loudnessRange = reading.loudnessRange;
    measurement.relativeThreshold = reading.relativeThreshold;
    measurement.momentaryMax = reading.momentaryMax;
    measurement.shortTermMax = reading.shortTermMax;
    measurement.sampleRate = sampleRate;
    measurement.channels = channels;
    measurement.frames = frames;
    measurement.blockHistogram = bytesOf(histogram);
    measurement.curve = bytesOf(curve);
    return measurement;
}

Result<EngineMeasurement, EngineError> MeasureFile::measure(const std::string& path, bool dualMono,
                                                            const Progress& progress)
{
    AudioDecoder decoder;
    if (auto error = decoder.open(path)) {
        return errorOf(*error);
    }
    const int64_t total = decoder.estimatedFrames();
    std::unique_ptr<MeterWorker> meter;
    int channels = 0;
    int rate = 0;
    int64_t read = 0;
    auto nextProgress = std::chrono::steady_clock::now() + progressInterval;
    AudioDecoder::Sink sink;
    sink.start = [&](const AVChannelLayout& layout, int sampleRate) {
        channels = layout.nb_channels;
        rate = sampleRate;
        std::vector<MeterChannel> weights = ChannelWeights::forLayout(layout);
        if (dualMono && weights.size() == 1) {
            weights.front() = MeterChannel::dualMono;
        }
        meter = std::make_unique<MeterWorker>(std::make_unique<LoudnessMeter>(std::move(weights), sampleRate),
                                              AudioDecoder::chunkFrames);
    };
    sink.frames = [&](const float* interleaved, std::size_t frames) {
        meter->push(interleaved, frames);
        read += static_cast<int64_t>(frames);
        if (progress && std::chrono::steady_clock::now() >= nextProgress) {
            nextProgress = std::chrono::steady_clock::now() + progressInterval;
            progress(read, total);
        }
    };
    if (auto error = decoder.decode(sink)) {
        return errorOf(*error);
    }
    // A stream that decodes to nothing reads as silence.
    if (!meter) {
        return measurementOf(MeterReading{-INFINITY, 0, -INFINITY, -INFINITY}, GatedBlockHistogram().toBytes(),
                             LoudnessCurve().toBytes(), rate, channels, read);
    }
    const MeterReading reading = meter->finish();
    return measurementOf(reading, meter->meter().blockHistogram().toBytes(), meter->meter().curve().toBytes(), rate,
                         channels, read);
}
