// sonavel-engine: decodes and measures audio files on request, one at a time, for the lifetime of
// one job slot of the controller. Requests arrive on standard input, answers leave on standard output.

#include "AudioDecoder.h"
#include "ChannelWeights.h"
#include "MeterWorker.h"
#include "engine/EngineProtocol.h"
#include "remux/RemuxRequests.h"
#include "render/AudioRenderer.h"
#include "tag/LoudnessTagWriter.h"

#include "loudness/meter/LoudnessMeter.h"

#include <QByteArray>
#include <QJsonArray>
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
#include <limits>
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

QJsonValue number(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    return value;
}

void answerError(const QJsonValue& id, const char* kind, const std::string& message)
{
    writeLine({{QStringLiteral("id"), id},
               {QStringLiteral("error"),
                QJsonObject{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                            {QStringLiteral("message"),
                             QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()))}}}});
}

void writeProgress(const QJsonValue& id, int64_t read, int64_t total)
{
    writeLine({{QStringLiteral("id"), id},
               {QStringLiteral("progress"), QJsonObject{{QStringLiteral("read"), static_cast<double>(read)},
                                                        {QStringLiteral("total"), static_cast<double>(total)}}}});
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
    writeLine({{QStringLiteral("id"), id},
               {QStringLiteral("result"),
                QJsonObject{{QStringLiteral("integrated"), number(reading.integrated)},
                            {QStringLiteral("truePeak"), number(reading.truePeak)},
                            {QStringLiteral("loudnessRange"), number(reading.loudnessRange)},
                            {QStringLiteral("relativeThreshold"), number(reading.relativeThreshold)},
                            {QStringLiteral("momentaryMax"), number(reading.momentaryMax)},
                            {QStringLiteral("shortTermMax"), number(reading.shortTermMax)},
                            {QStringLiteral("sampleRate"), rate},
                            {QStringLiteral("channels"), channels},
                            {QStringLiteral("frames"), static_cast<double>(read)},
                            {QStringLiteral("blockHistogramBase64"),
                             QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(histogram.data()),
                                                            static_cast<qsizetype>(histogram.size()))
                                                     .toBase64())},
                            {QStringLiteral("curveBase64"),
                             QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(curve.data()),
                                                            static_cast<qsizetype>(curve.size()))
                                                     .toBase64())}}}});
}

std::optional<RenderContainer> containerNamed(const QString& name)
{
    static const std::pair<const char*, RenderContainer> names[] = {
        {"wav", RenderContainer::wav},   {"aiff", RenderContainer::aiff}, {"caf", RenderContainer::caf},
        {"mp3", RenderContainer::mp3},   {"m4a", RenderContainer::m4a},   {"flac", RenderContainer::flac},
        {"opus", RenderContainer::opus}, {"mka", RenderContainer::mka}};
    for (const auto& [text, container] : names) {
        if (name == QLatin1String(text)) {
            return container;
        }
    }
    return std::nullopt;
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

void render(const QJsonValue& id, const std::string& source, const std::string& output, const QJsonObject& fields)
{
    const auto container = containerNamed(fields.value(QStringLiteral("container")).toString());
    if (!container) {
        answerError(id, "badRequest", "unknown container");
        return;
    }
    RenderSpec renderSpec;
    renderSpec.container = *container;
    renderSpec.bitDepth = fields.value(QStringLiteral("bitDepth")).toInt(24);
    renderSpec.sampleRate = fields.value(QStringLiteral("sampleRate")).toInt(0);
    renderSpec.gainDB = fields.value(QStringLiteral("gainDB")).toDouble(0);
    renderSpec.copyCover = fields.value(QStringLiteral("copyCover")).toBool(true);
    if (const QJsonValue limiter = fields.value(QStringLiteral("limiter")); limiter.isObject()) {
        const double ceiling = limiter.toObject().value(QStringLiteral("ceilingDBTP")).toDouble(NAN);
        if (!std::isfinite(ceiling)) {
            answerError(id, "badRequest", "no limiter ceiling");
            return;
        }
        // Without an allowance the limiter takes what the peaks ask.
        renderSpec.limiter = RenderLimiter{ceiling, limiter.toObject()
                                                        .value(QStringLiteral("maxReductionDB"))
                                                        .toDouble(std::numeric_limits<double>::infinity())};
    }
    // The controller cancels by ending this process; the file it leaves is the controller's to remove.
    const std::atomic<bool> never{false};
    const RenderOutcome outcome =
        AudioRenderer::render(source, output, renderSpec, never, [&id](std::int64_t read, std::int64_t total) {
            writeProgress(id, read, total > 0 ? total : -1);
        });
    if (!outcome) {
        answerError(id, renderKindName(outcome.error().kind), outcome.error().text);
        return;
    }
    const RenderedAudio& rendered = outcome.value();
    QJsonArray undecodable;
    for (const TimeStretch& stretch : rendered.undecodable) {
        undecodable.append(QJsonArray{stretch.start, stretch.end});
    }
    QJsonObject result{{QStringLiteral("sampleFrames"), static_cast<double>(rendered.sampleFrames)},
                       {QStringLiteral("sampleRate"), rendered.sampleRate},
                       {QStringLiteral("channels"), rendered.channels},
                       {QStringLiteral("dithered"), rendered.dithered},
                       {QStringLiteral("bitDepth"), rendered.bitDepth},
                       {QStringLiteral("coverCopied"), rendered.coverCopied},
                       {QStringLiteral("coverDropped"), rendered.coverDropped},
                       {QStringLiteral("downmixed"), rendered.downmixed},
                       {QStringLiteral("sourceFrames"), static_cast<double>(rendered.sourceFrames)},
                       {QStringLiteral("expectedSourceFrames"), static_cast<double>(rendered.expectedSourceFrames)},
                       {QStringLiteral("skippedPackets"), static_cast<double>(rendered.skippedPackets)},
                       {QStringLiteral("limiterReductionDB"), rendered.limiterReductionDB},
                       {QStringLiteral("undecodable"), undecodable},
                       {QStringLiteral("sourceSampleRate"), rendered.sourceSampleRate},
                       {QStringLiteral("sourceLossless"), rendered.sourceLossless},
                       // Decimal strings: a 64-bit inode does not fit a JSON number exactly.
                       {QStringLiteral("outputDevice"), QString::number(rendered.outputDevice)},
                       {QStringLiteral("outputInode"), QString::number(rendered.outputInode)},
                       {QStringLiteral("limiterExcessDB"), rendered.limiterExcessDB}};
    // Absent for lossy outputs and silence: JSON has no infinity.
    if (rendered.renderedLUFS) {
        result.insert(QStringLiteral("renderedLUFS"), *rendered.renderedLUFS);
    }
    if (rendered.renderedTruePeakDBTP) {
        result.insert(QStringLiteral("renderedTruePeakDBTP"), *rendered.renderedTruePeakDBTP);
    }
    writeLine({{QStringLiteral("id"), id}, {QStringLiteral("result"), result}});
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

void tag(const QJsonValue& id, const std::string& path, const std::string& temporary, const QJsonObject& fields)
{
    LoudnessTagRequest request;
    request.referenceLUFS = fields.value(QStringLiteral("referenceLUFS")).toDouble(-18.0);
    request.trackGainDB = fields.value(QStringLiteral("trackGainDB")).toDouble(NAN);
    request.trackPeak = fields.value(QStringLiteral("trackPeak")).toDouble(NAN);
    if (fields.contains(QStringLiteral("albumGainDB"))) {
        request.albumGainDB = fields.value(QStringLiteral("albumGainDB")).toDouble(NAN);
        request.albumPeak = fields.value(QStringLiteral("albumPeak")).toDouble(NAN);
    }
    request.preserveModificationTime = fields.value(QStringLiteral("preserveModificationTime")).toBool();
    if (!std::isfinite(request.trackGainDB) || !std::isfinite(request.trackPeak) ||
        (request.albumGainDB && (!std::isfinite(*request.albumGainDB) || !std::isfinite(*request.albumPeak)))) {
        answerError(id, "badRequest", "no loudness to tag");
        return;
    }
    LoudnessTagOutcome outcome;
    const auto failure =
        LoudnessTagWriter::write(path, temporary, request, outcome, [&id](std::int64_t done, std::int64_t total) {
            writeProgress(id, done, total > 0 ? total : -1);
        });
    if (failure) {
        answerError(id, failure->kind.c_str(), failure->message);
        return;
    }
    QJsonObject written;
    for (const auto& [name, value] : outcome.fields) {
        written.insert(utf8(name), utf8(value));
    }
    QJsonArray others;
    for (const std::string& name : outcome.otherTags) {
        others.append(utf8(name));
    }
    writeLine({{QStringLiteral("id"), id},
               {QStringLiteral("result"), QJsonObject{{QStringLiteral("upToDate"), outcome.upToDate},
                                                      {QStringLiteral("inPlace"), outcome.inPlace},
                                                      {QStringLiteral("fields"), written},
                                                      {QStringLiteral("otherTags"), others}}}});
}

QByteArray pathField(const QJsonObject& request, const char* name)
{
    return QByteArray::fromBase64(request.value(QLatin1String(name)).toString().toLatin1());
}

bool isUsablePath(const QByteArray& path)
{
    return !path.isEmpty() && !path.contains('\0');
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

    writeLine({{QStringLiteral("engine"), QString::fromLatin1(EngineProtocol::engineName)},
               {QStringLiteral("protocol"), EngineProtocol::version}});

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
        const QJsonValue id = request.value(QStringLiteral("id"));
        const QString op = request.value(QStringLiteral("op")).toString();
        if (op == QStringLiteral("measure")) {
            const QByteArray path =
                QByteArray::fromBase64(request.value(QStringLiteral("pathBase64")).toString().toLatin1());
            if (path.isEmpty() || path.contains('\0')) {
                answerError(id, "badRequest", "no path");
                continue;
            }
            if (testRequests && isCrashFixture(path)) {
                std::abort();
            }
            // A layout the meter refuses, or memory running out, fails this file and keeps the engine.
            try {
                measure(id, path.toStdString(), request.value(QStringLiteral("dualMono")).toBool());
            } catch (const std::bad_alloc&) {
                answerError(id, "outOfMemory", "out of memory");
            } catch (const std::exception& failure) {
                answerError(id, "measureFailed", failure.what());
            }
        } else if (op == QStringLiteral("render")) {
            const QByteArray source = pathField(request, "sourceBase64");
            const QByteArray output = pathField(request, "outputBase64");
            if (!isUsablePath(source) || !isUsablePath(output)) {
                answerError(id, "badRequest", "no path");
                continue;
            }
            if (testRequests && isCrashFixture(source)) {
                std::abort();
            }
            try {
                render(id, source.toStdString(), output.toStdString(),
                       request.value(QStringLiteral("renderSpec")).toObject());
            } catch (const std::bad_alloc&) {
                answerError(id, "outOfMemory", "out of memory");
            }
        } else if (op == QStringLiteral("tag")) {
            const QByteArray path = pathField(request, "pathBase64");
            const QByteArray temporary = pathField(request, "temporaryBase64");
            if (!isUsablePath(path) || !isUsablePath(temporary)) {
                answerError(id, "badRequest", "no path");
                continue;
            }
            // TagLib on a hostile file may throw; the file stays as it was.
            try {
                tag(id, path.toStdString(), temporary.toStdString(), request.value(QStringLiteral("tags")).toObject());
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
