#include "MeasureFile.h"

#include "AudioDecoder.h"
#include "SourceMeter.h"

namespace {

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
    SourceMeter meter(dualMono, decoder.estimatedFrames(), progress);
    if (auto error = decoder.decode(meter.sink())) {
        return errorOf(*error);
    }
    return meter.finish();
}
