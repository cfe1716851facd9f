// sonavel-engine: decodes and measures audio files on request, one at a time, for the lifetime of
// one job slot of the controller. Requests arrive on standard input, answers leave on standard output.

#include "AudioDecoder.h"
#include "ChannelWeights.h"
#include "MeterWorker.h"

#include "engine/EngineMessages.h"
#include "engine/EngineProtocol.h"
#include "loudness/meter/LoudnessMeter.h"
#include "remux/RemuxRequests.h"
#include "render/AudioRenderer.h"
#include "tag/LoudnessTagWriter.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A progress line this often keeps the controller's liveness watch fed, however slow the source.
constexpr std::chrono::milliseconds progressInterval{100};

// A damaged header can ask for absurd buffers; the engine stops at this much address space, so one
// file fails rather than the machine swapping. Half the memory, at most 4 GiB.
constexpr rlim_t maxAddressSpace = rlim_t(4) << 30;

void limitMemory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space up front.
    return;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    rlim_t limit = maxAddressSpace;
    if (pages > 0 && pageSize > 0) {
        limit = std::min(limit, rlim_t(pages) * rlim_t(pageSize) / 2);
    }
    rlimit current{};
    if (::getrlimit(RLIMIT_AS, &current) != 0) {
        return;
    }
    // Only ever lowered: a tighter limit given by the user stays.
    if (current.rlim_cur != RLIM_INFINITY) {
        limit = std::min(limit, current.rlim_cur);
    }
    const rlimit wanted{limit, current.rlim_max};
    ::setrlimit(RLIMIT_AS, &wanted);
#endif
}

void writeLine(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void answerError(const QJsonValue& id, const char* kind, const std::string& message)
{
    writeLine(EngineMessages::errorLine(
        id, {QString::fromLatin1(kind), QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()))}));
}

void writeProgress(const QJsonValue& id, int64_t read, int64_t total)
{
    writeLine(EngineMessages::progressLine(id, {read, total}));
}

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

const char* kindName(AudioDecoder::Error::Kind kind)
{
    switch (kind) {
    case AudioDecoder::Error::Kind::openFailed:
        return "openFailed";
    case AudioDecoder::Error::Kind::noAudioStream:
        return "noAudioStream";
    case AudioDecoder::Error::Kind::decoderFailed:
        return "decoderFailed";
    case AudioDecoder::Error::Kind::decodeFailed:
        return "decodeFailed";
    case AudioDecoder::Error::Kind::unsupportedFormat:
        return "unsupportedFormat";
    case AudioDecoder::Error::Kind::outOfMemory:
        return "outOfMemory";
    case AudioDecoder::Error::Kind::sourceMissing:
        return "sourceMissing";
    case AudioDecoder::Error::Kind::permissionDenied:
        return "permissionDenied";
    }
    return "decodeFailed";
}

void measure(const QJsonValue& id, const std::string& path, bool dualMono)
{
    AudioDecoder decoder;
    if (auto error = decoder.open(path)) {
        answerError(id, kindName(error->kind), error->message);
        return;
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
        if (std::chrono::steady_clock::now() >= nextProgress) {
            nextProgress = std::chrono::steady_clock::now() + progressInterval;
            writeProgress(id, read, total);
        }
    };
    if (auto error = decoder.decode(sink)) {
        answerError(id, kindName(error->kind), error->message);
        return;
    }

    // A stream that decodes to nothing reads as silence.
    MeterReading reading{-INFINITY, 0, -INFINITY, -INFINITY};
    std::vector<std::uint8_t> histogram = GatedBlockHistogram().toBytes();
    std::vector<std::uint8_t> curve = LoudnessCurve().toBytes();
    if (meter) {
        reading = meter->finish();
        histogram = meter->meter().blockHistogram().toBytes();
        curve = meter->meter().curve().toBytes();
    }
    EngineMeasurement measurement;
    measurement.integrated = reading.integrated;
    measurement.truePeak = reading.truePeak;
    measurement.loudnessRange = reading.loudnessRange;
    measurement.relativeThreshold = reading.relativeThreshold;
    measurement.momentaryMax = reading.momentaryMax;
    measurement.shortTermMax = reading.shortTermMax;
    measurement.sampleRate = rate;
    measurement.channels = channels;
    measurement.frames = read;
    measurement.blockHistogram = bytesOf(histogram);
    measurement.curve = bytesOf(curve);
    writeLine(EngineMessages::resultLine(id, EngineMessages::toJson(measurement)));
}

const char* renderKindName(RenderErrorKind kind)
{
    switch (kind) {
    case RenderErrorKind::damagedSource:
        return "damagedSource";
    case RenderErrorKind::sourceMissing:
        return "sourceMissing";
    case RenderErrorKind::permissionDenied:
        return "permissionDenied";
    case RenderErrorKind::readOnlyDisk:
        return "readOnlyDisk";
    case RenderErrorKind::diskFull:
        return "diskFull";
    case RenderErrorKind::cancelled:
        return "cancelled";
    case RenderErrorKind::other:
        return "other";
    case RenderErrorKind::unsupportedFormat:
        return "unsupportedFormat";
    case RenderErrorKind::outOfMemory:
        return "outOfMemory";
    case RenderErrorKind::unsupportedStream:
        return "unsupportedStream";
    }
    return "other";
}

void render(const QJsonValue& id, const EngineRenderRequest& request)
{
    const EngineRenderSpec& spec = request.spec;
    RenderSpec renderSpec;
    renderSpec.container = spec.container;
    renderSpec.bitDepth = spec.bitDepth;
    renderSpec.sampleRate = spec.sampleRate;
    renderSpec.gainDB = spec.gainDB;
    renderSpec.copyCover = spec.copyCover;
    if (spec.limiterCeilingDBTP) {
        renderSpec.limiter = RenderLimiter{*spec.limiterCeilingDBTP, spec.limiterAllowanceDB};
    }
    // The controller cancels by ending this process; the file it leaves is the controller's to remove.
    const std::atomic<bool> never{false};
    const RenderOutcome outcome = AudioRenderer::render(
        request.source.toStdString(), request.output.toStdString(), renderSpec, never,
        [&id](std::int64_t read, std::int64_t total) { writeProgress(id, read, total > 0 ? total : -1); });
    if (!outcome) {
        answerError(id, renderKindName(outcome.error().kind), outcome.error().text);
        return;
    }
    const RenderedAudio& rendered = outcome.value();
    EngineRendered answer;
    answer.sampleFrames = rendered.sampleFrames;
    answer.sampleRate = rendered.sampleRate;
    answer.channels = rendered.channels;
    answer.dithered = rendered.dithered;
    answer.bitDepth = rendered.bitDepth;
    answer.coverCopied = rendered.coverCopied;
    answer.coverDropped = rendered.coverDropped;
    answer.downmixed = rendered.downmixed;
    answer.sourceFrames = rendered.sourceFrames;
    answer.expectedSourceFrames = rendered.expectedSourceFrames;
    answer.sourceSampleRate = rendered.sourceSampleRate;
    answer.sourceLossless = rendered.sourceLossless;
    answer.skippedPackets = rendered.skippedPackets;
    for (const TimeStretch& stretch : rendered.undecodable) {
        answer.undecodable.append({stretch.start, stretch.end});
    }
    answer.limiterReductionDB = rendered.limiterReductionDB;
    answer.outputDevice = rendered.outputDevice;
    answer.outputInode = rendered.outputInode;
    answer.limiterExcessDB = rendered.limiterExcessDB;
    answer.renderedLUFS = rendered.renderedLUFS;
    answer.renderedTruePeakDBTP = rendered.renderedTruePeakDBTP;
    writeLine(EngineMessages::resultLine(id, EngineMessages::toJson(answer)));
}

// Video files: their tracks measured, or the file written again.
void answerVideo(const QJsonValue& id, const QString& op, const QJsonObject& request)
{
    const auto progress = [&id](std::int64_t read, std::int64_t total) {
        writeProgress(id, read, total > 0 ? total : -1);
    };
    RemuxRequests::Answer answer;
    try {
        answer = op == QStringLiteral("tracks") ? RemuxRequests::tracks(request, progress)
                                                : RemuxRequests::remux(request, progress);
    } catch (const std::bad_alloc&) {
        answerError(id, "outOfMemory", "out of memory");
        return;
    }
    if (answer.error) {
        answerError(id, renderKindName(answer.error->kind), answer.error->text);
        return;
    }
    writeLine({{QStringLiteral("id"), id}, {QStringLiteral("result"), answer.result}});
}

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void tag(const QJsonValue& id, const EngineTagRequest& tagRequest)
{
    const EngineTagSpec& spec = tagRequest.spec;
    LoudnessTagRequest request;
    request.referenceLUFS = spec.referenceLUFS;
    request.trackGainDB = spec.trackGainDB;
    request.trackPeak = spec.trackPeak;
    request.albumGainDB = spec.albumGainDB;
    request.albumPeak = spec.albumPeak;
    request.preserveModificationTime = spec.preserveModificationTime;
    LoudnessTagOutcome outcome;
    const auto failure = LoudnessTagWriter::write(
        tagRequest.path.toStdString(), tagRequest.temporary.toStdString(), request, outcome,
        [&id](std::int64_t done, std::int64_t total) { writeProgress(id, done, total > 0 ? total : -1); });
    if (failure) {
        answerError(id, failure->kind.c_str(), failure->message);
        return;
    }
    EngineTagged tagged;
    tagged.upToDate = outcome.upToDate;
    tagged.inPlace = outcome.inPlace;
    for (const auto& [name, value] : outcome.fields) {
        tagged.fields.insert(utf8(name), utf8(value));
    }
    for (const std::string& name : outcome.otherTags) {
        tagged.otherTags.append(utf8(name));
    }
    writeLine(EngineMessages::resultLine(id, EngineMessages::toJson(tagged)));
}

// With test requests on, measuring a file named "sonavel-crash-…" crashes the engine, so the
// controller's recovery can be tested end to end through a queue.
bool isCrashFixture(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return path.mid(slash + 1).startsWith("sonavel-crash-");
}

} // namespace

int main(int argc, char** argv)
{
    bool testRequests = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], EngineProtocol::testRequestsFlag) == 0) {
            testRequests = true;
        }
    }
    // Complaints about odd files go nowhere: the answer says what failed.
    av_log_set_level(AV_LOG_QUIET);
    limitMemory();

    writeLine(EngineMessages::greeting());

    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    // The controller closing our input is the signal to end.
    while ((length = ::getline(&line, &capacity, stdin)) > 0) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(line, length), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            answerError(QJsonValue::Null, "badRequest", "not a JSON object");
            continue;
        }
        const QJsonObject request = document.object();
        const QJsonValue id = EngineMessages::idOf(request);
        const QString op = EngineMessages::operation(request);
        if (op == EngineMessages::operationOf(EngineMeasureRequest{})) {
            const auto measureRequest = EngineMessages::fromJson<EngineMeasureRequest>(request);
            if (!measureRequest) {
                answerError(id, "badRequest", "no path");
                continue;
            }
            if (testRequests && isCrashFixture(measureRequest->path)) {
                std::abort();
            }
            // A layout the meter refuses, or memory running out, fails this file and keeps the engine.
            try {
                measure(id, measureRequest->path.toStdString(), measureRequest->dualMono);
            } catch (const std::bad_alloc&) {
                answerError(id, "outOfMemory", "out of memory");
            } catch (const std::exception& failure) {
                answerError(id, "measureFailed", failure.what());
            }
        } else if (op == EngineMessages::operationOf(EngineRenderRequest{})) {
            const auto renderRequest = EngineMessages::fromJson<EngineRenderRequest>(request);
            if (!renderRequest) {
                answerError(id, "badRequest", "no paths or an unknown container");
                continue;
            }
            if (testRequests && isCrashFixture(renderRequest->source)) {
                std::abort();
            }
            try {
                render(id, *renderRequest);
            } catch (const std::bad_alloc&) {
                answerError(id, "outOfMemory", "out of memory");
            }
        } else if (op == EngineMessages::operationOf(EngineTagRequest{})) {
            const auto tagRequest = EngineMessages::fromJson<EngineTagRequest>(request);
            if (!tagRequest) {
                answerError(id, "badRequest", "no paths or no loudness to tag");
                continue;
            }
            // TagLib on a hostile file may throw; the file stays as it was.
            try {
                tag(id, *tagRequest);
            } catch (const std::exception& failure) {
                answerError(id, "other", failure.what());
            }
        } else if (op == QStringLiteral("tracks") || op == QStringLiteral("remux")) {
            answerVideo(id, op, request);
        } else if (testRequests && op == QStringLiteral("crash")) {
            std::abort();
        } else if (testRequests && op == QStringLiteral("hang")) {
            for (;;) {
                ::pause();
            }
        } else {
            answerError(id, "badRequest", "unknown request");
        }
    }
    std::free(line);
    return 0;
}
