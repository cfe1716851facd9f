#include "MeasureFile.h"

#include "ChannelWeights.h"
#include "MeterWorker.h"

#include "libav/InterleavedReader.h"
#include "loudness/meter/LoudnessMeter.h"
#include "render/RenderError.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A progress line this often keeps the controller's liveness watch fed, however slow the source.
constexpr std::chrono::milliseconds progressInterval{100};

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

EngineError MeasureFile::errorOf(const SourceFailure& failure)
{
    using Step = SourceFailure::Step;
    const QString words = utf8(describeAVError(failure.code));
    if (failure.step == Step::outOfMemory || failure.code == AVERROR(ENOMEM)) {
        return {u"outOfMemory"_s, words};
    }
    switch (failure.step) {
    case Step::refused:
        return {u"unsupportedFormat"_s, utf8("not a supported audio file (" + failure.detail + ")")};
    case Step::opening:
        if (failure.code == AVERROR(ENOENT) || failure.code == AVERROR(ENOTDIR)) {
            return {u"sourceMissing"_s, words};
        }
        if (failure.code == AVERROR(EACCES) || failure.code == AVERROR(EPERM)) {
            return {u"permissionDenied"_s, words};
        }
        return {u"openFailed"_s, words};
    case Step::streamInfo:
        return {u"openFailed"_s, words};
    case Step::noAudioStream:
        return {u"noAudioStream"_s, words};
    case Step::absurdShape:
        return {u"decodeFailed"_s, utf8(failure.detail)};
    case Step::noDecoder:
    case Step::decoderSetup:
        return {u"decoderFailed"_s, words};
    case Step::reading:
        // What was read is not the whole file: its loudness would be wrong.
        return {u"readFailed"_s, words};
    case Step::outOfMemory:
    case Step::undecodable:
        break;
    }
    return {u"decodeFailed"_s, words};
}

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
    InterleavedReader decoder;
    if (auto failure = decoder.open(path)) {
        return errorOf(*failure);
    }
    return measure(decoder, dualMono, progress);
}

Result<EngineMeasurement, EngineError> MeasureFile::measure(InterleavedReader& decoder, bool dualMono,
                                                            const Progress& progress)
{
    const int64_t total = decoder.source().estimatedSampleFrames();
    // Declared in this order, the workers end before the meter they share.
    std::unique_ptr<LoudnessMeter> shared;
    std::unique_ptr<MeterWorker> meter;
    // The loudness half, beside `meter` on the true peak, for PCM.
    std::unique_ptr<MeterWorker> loudness;
    int channels = 0;
    int rate = 0;
    int64_t read = 0;
    auto nextProgress = std::chrono::steady_clock::now() + progressInterval;
    InterleavedReader::Sink sink;
    sink.start = [&](const AVChannelLayout& layout, int sampleRate) {
        channels = layout.nb_channels;
        rate = sampleRate;
        std::vector<MeterChannel> weights = ChannelWeights::forLayout(layout);
        if (dualMono && weights.size() == 1) {
            weights.front() = MeterChannel::dualMono;
        }
        constexpr std::size_t chunk = InterleavedReader::chunkFrames;
        if (!StreamDecoder::isPcmCodec(decoder.source().decoder()->codec_id)) {
            meter =
                std::make_unique<MeterWorker>(std::make_unique<LoudnessMeter>(std::move(weights), sampleRate), chunk);
            return;
        }
        // PCM decodes far quicker than either half of the meter: each half gets a thread of its own.
        shared = std::make_unique<LoudnessMeter>(std::move(weights), sampleRate);
        meter = std::make_unique<MeterWorker>(*shared, MeterWorker::Half::truePeak, chunk);
        loudness = std::make_unique<MeterWorker>(*shared, MeterWorker::Half::loudness, chunk);
    };
    // Converted in the meter's ring, not copied there.
    sink.room = [&] { return meter->reserve(); };
    sink.frames = [&](const float* interleaved, std::size_t frames) {
        if (loudness) {
            std::memcpy(loudness->reserve(), interleaved, frames * std::size_t(channels) * sizeof(float));
            loudness->commit(frames);
        }
        meter->commit(frames);
        read += static_cast<int64_t>(frames);
        if (progress && std::chrono::steady_clock::now() >= nextProgress) {
            nextProgress = std::chrono::steady_clock::now() + progressInterval;
            progress(read, total);
        }
    };
    if (auto failure = decoder.read(sink)) {
        return errorOf(*failure);
    }
    // A stream that decodes to nothing reads as silence.
    if (!meter) {
        return measurementOf(MeterReading{-INFINITY, 0, -INFINITY, -INFINITY}, GatedBlockHistogram().toBytes(),
                             LoudnessCurve().toBytes(), rate, channels, read);
    }
    if (loudness) {
        loudness->drain();
        meter->drain();
    }
    const MeterReading reading = loudness ? shared->reading() : meter->finish();
    return measurementOf(reading, meter->meter().blockHistogram().toBytes(), meter->meter().curve().toBytes(), rate,
                         channels, read);
}
