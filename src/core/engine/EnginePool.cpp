#include "engine/EnginePool.h"

#include "engine/EngineProcess.h"
#include "engine/EngineProtocol.h"

#include "base/AppPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The engine greets within milliseconds; this only guards against a wrong program.
constexpr int greetingMilliseconds = 10000;

std::optional<double> readNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    const QString text = value.toString();
    if (text == "-inf"_L1) {
        return -std::numeric_limits<double>::infinity();
    }
    if (text == "inf"_L1) {
        return std::numeric_limits<double>::infinity();
    }
    if (text == "nan"_L1) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

// 16 KB of bytes as base64.
constexpr qsizetype maxHistogramBase64 = 16 * 1024 * 4 / 3 + 4;
// A loudness curve is at most 8 KB; twice that in base64 is plenty.
constexpr qsizetype maxCurveBase64 = 16 * 1024 * 4 / 3 + 4;

std::optional<EngineMeasurement> readMeasurement(const QJsonObject& object)
{
    const auto integrated = readNumber(object.value("integrated"_L1));
    const auto truePeak = readNumber(object.value("truePeak"_L1));
    const auto range = readNumber(object.value("loudnessRange"_L1));
    const auto threshold = readNumber(object.value("relativeThreshold"_L1));
    if (!integrated || !truePeak || !range || !threshold) {
        return std::nullopt;
    }
    EngineMeasurement measurement;
    measurement.integrated = *integrated;
    measurement.truePeak = *truePeak;
    measurement.loudnessRange = *range;
    measurement.relativeThreshold = *threshold;
    measurement.momentaryMax = readNumber(object.value("momentaryMax"_L1)).value_or(measurement.momentaryMax);
    measurement.shortTermMax = readNumber(object.value("shortTermMax"_L1)).value_or(measurement.shortTermMax);
    measurement.sampleRate = object.value("sampleRate"_L1).toInt();
    measurement.channels = object.value("channels"_L1).toInt();
    measurement.frames = static_cast<qint64>(object.value("frames"_L1).toDouble());
    // Bounded by the histogram's own size; anything larger is not one.
    const QString histogram = object.value("blockHistogramBase64"_L1).toString();
    if (histogram.size() <= maxHistogramBase64) {
        measurement.blockHistogram = QByteArray::fromBase64(histogram.toLatin1());
    }
    const QString curve = object.value("curveBase64"_L1).toString();
    if (curve.size() <= maxCurveBase64) {
        measurement.curve = QByteArray::fromBase64(curve.toLatin1());
    }
    return measurement;
}

EngineFailure stopped()
{
    return {EngineFailure::Kind::engineStopped, {}, {}};
}

} // namespace

EnginePool::EnginePool(Options options)
    : m_options(std::move(options))
{
}

EnginePool::~EnginePool()
{
    {
        std::lock_guard lock(m_launchLock);
        m_launcherStop = true;
    }
    m_launchWake.notify_all();
    if (m_launcher.joinable()) {
        m_launcher.join();
    }
    std::lock_guard lock(m_lock);
    m_idle.clear();
}

std::shared_ptr<EnginePool> EnginePool::bundled()
{
    Options options;
    options.enginePath = AppPaths::enginePath();
    return std::make_shared<EnginePool>(options);
}

int EnginePool::startedCount() const
{
    std::lock_guard lock(m_lock);
    return m_started;
}

std::vector<int> EnginePool::idlePids() const
{
    std::lock_guard lock(m_lock);
    std::vector<int> pids;
    for (const auto& engine : m_idle) {
        pids.push_back(engine->pid());
    }
    return pids;
}

void EnginePool::launcherLoop()
{
    const QByteArray program = QFile::encodeName(*m_options.enginePath);
    QList<QByteArray> arguments;
    for (const QString& argument : m_options.arguments) {
        arguments.append(argument.toUtf8());
    }
    std::unique_lock lock(m_launchLock);
    for (;;) {
        m_launchWake.wait(lock, [this] { return m_launcherStop || !m_launchQueue.empty(); });
        if (m_launcherStop) {
            // Wake anyone still waiting, unanswered.
            for (SpawnRequest* request : m_launchQueue) {
                request->done = true;
                request->error = ECANCELED;
            }
            m_launchQueue.clear();
            m_launchWake.notify_all();
            return;
        }
        SpawnRequest* request = m_launchQueue.front();
        m_launchQueue.pop_front();
        lock.unlock();
        errno = 0;
        const auto spawned = EngineProcess::spawn(program, arguments);
        const int error = errno;
        lock.lock();
        request->spawned = spawned;
        request->error = error;
        request->done = true;
        m_launchWake.notify_all();
    }
}

std::optional<std::pair<int, int>> EnginePool::spawnOnLauncher(int& error)
{
    SpawnRequest request;
    std::unique_lock lock(m_launchLock);
    if (!m_launcher.joinable()) {
        m_launcher = std::thread([this] { launcherLoop(); });
    }
    m_launchQueue.push_back(&request);
    m_launchWake.notify_all();
    m_launchWake.wait(lock, [&request] { return request.done; });
    error = request.error;
    return request.spawned;
}

Result<std::unique_ptr<EngineProcess>, EngineFailure> EnginePool::start()
{
    if (!m_options.enginePath) {
        return EngineFailure{EngineFailure::Kind::engineMissing, {}, {}};
    }
    int error = 0;
    const auto spawned = spawnOnLauncher(error);
    if (!spawned) {
        return EngineFailure{EngineFailure::Kind::launchFailed, {}, QString::fromLocal8Bit(std::strerror(error))};
    }
    {
        std::lock_guard lock(m_lock);
        ++m_started;
    }
    auto engine = std::make_unique<EngineProcess>(spawned->first, spawned->second);
    QByteArray line;
    const auto status = engine->readLine(line, greetingMilliseconds, [] { return false; });
    const QJsonObject greeting = QJsonDocument::fromJson(line).object();
    if (status != EngineProcess::ReadStatus::line ||
        greeting.value("engine"_L1).toString() != QLatin1String(EngineProtocol::engineName) ||
        greeting.value("protocol"_L1).toInt() != EngineProtocol::version) {
        // execv failing in the child ends it with 127 before any greeting.
        return EngineFailure{EngineFailure::Kind::launchFailed, {}, u"The audio engine did not start"_s};
    }
    return engine;
}

Result<std::unique_ptr<EngineProcess>, EngineFailure> EnginePool::acquire()
{
    {
        std::lock_guard lock(m_lock);
        while (!m_idle.empty()) {
            auto engine = std::move(m_idle.back());
            m_idle.pop_back();
            // One that ended while idle (killed from outside) must not cost the next file.
            if (engine->isAlive()) {
                return engine;
            }
        }
    }
    return start();
}

void EnginePool::release(std::unique_ptr<EngineProcess> engine)
{
    std::lock_guard lock(m_lock);
    if (static_cast<int>(m_idle.size()) < m_options.maxIdle) {
        m_idle.push_back(std::move(engine));
    }
}

Result<EngineMeasurement, EngineFailure> EnginePool::measure(const QByteArray& path,
                                                             const EngineMeasureOptions& options,
                                                             const CancellationTokenPtr& cancellation,
                                                             const Progress& progress)
{
    QJsonObject message{{"op"_L1, "measure"_L1}, {"pathBase64"_L1, QString::fromLatin1(path.toBase64())}};
    if (options.dualMono) {
        message.insert("dualMono"_L1, true);
    }
    return request(message, cancellation, progress);
}

Result<EngineRendered, EngineFailure> EnginePool::render(const QByteArray& source, const QByteArray& output,
                                                         const EngineRenderSpec& renderSpec,
                                                         const CancellationTokenPtr& cancellation,
                                                         const Progress& progress)
{
    QJsonObject fields{{"container"_L1, renderSpec.container},
                       {"bitDepth"_L1, renderSpec.bitDepth},
                       {"sampleRate"_L1, renderSpec.sampleRate},
                       {"gainDB"_L1, renderSpec.gainDB},
                       {"copyCover"_L1, renderSpec.copyCover}};
    if (renderSpec.limiterCeilingDBTP) {
        fields.insert("limiter"_L1, QJsonObject{{"ceilingDBTP"_L1, *renderSpec.limiterCeilingDBTP},
                                                {"maxReductionDB"_L1, renderSpec.limiterMaxReductionDB}});
    }
    const auto answer = exchange({{"op"_L1, "render"_L1},
                                  {"sourceBase64"_L1, QString::fromLatin1(source.toBase64())},
                                  {"outputBase64"_L1, QString::fromLatin1(output.toBase64())},
                                  {"renderSpec"_L1, fields}},
                                 cancellation, progress);
    if (!answer) {
        return answer.error();
    }
    const QJsonObject& result = answer.value();
    EngineRendered rendered;
    rendered.sampleFrames = static_cast<qint64>(result.value("sampleFrames"_L1).toDouble());
    rendered.sampleRate = result.value("sampleRate"_L1).toInt();
    rendered.channels = result.value("channels"_L1).toInt();
    rendered.dithered = result.value("dithered"_L1).toBool();
    rendered.bitDepth = result.value("bitDepth"_L1).toInt();
    rendered.coverCopied = result.value("coverCopied"_L1).toBool();
    rendered.coverDropped = result.value("coverDropped"_L1).toBool();
    rendered.downmixed = result.value("downmixed"_L1).toBool();
    rendered.sourceFrames = static_cast<qint64>(result.value("sourceFrames"_L1).toDouble());
    rendered.expectedSourceFrames = static_cast<qint64>(result.value("expectedSourceFrames"_L1).toDouble());
    rendered.skippedPackets = static_cast<qint64>(result.value("skippedPackets"_L1).toDouble());
    rendered.limiterReductionDB = result.value("limiterReductionDB"_L1).toDouble(0);
    rendered.sourceSampleRate = result.value("sourceSampleRate"_L1).toInt();
    rendered.sourceLossless = result.value("sourceLossless"_L1).toBool();
    const QJsonArray stretches = result.value("undecodable"_L1).toArray();
    for (const QJsonValue& stretch : stretches) {
        const QJsonArray bounds = stretch.toArray();
        rendered.undecodable.append({bounds.at(0).toDouble(), bounds.at(1).toDouble()});
    }
    rendered.outputDevice = result.value("outputDevice"_L1).toString().toULongLong();
    rendered.outputInode = result.value("outputInode"_L1).toString().toULongLong();
    rendered.limiterExcessDB = result.value("limiterExcessDB"_L1).toDouble(0);
    if (result.value("renderedLUFS"_L1).isDouble()) {
        rendered.renderedLUFS = result.value("renderedLUFS"_L1).toDouble();
    }
    if (result.value("renderedTruePeakDBTP"_L1).isDouble()) {
        rendered.renderedTruePeakDBTP = result.value("renderedTruePeakDBTP"_L1).toDouble();
    }
    return rendered;
}

Result<EngineTagged, EngineFailure> EnginePool::tag(const QByteArray& path, const QByteArray& temporary,
                                                    const EngineTagSpec& spec, const CancellationTokenPtr& cancellation,
                                                    const Progress& progress)
{
    QJsonObject fields{{"referenceLUFS"_L1, spec.referenceLUFS},
                       {"trackGainDB"_L1, spec.trackGainDB},
                       {"trackPeak"_L1, spec.trackPeak},
                       {"preserveModificationTime"_L1, spec.preserveModificationTime}};
    if (spec.albumGainDB && spec.albumPeak) {
        fields.insert("albumGainDB"_L1, *spec.albumGainDB);
        fields.insert("albumPeak"_L1, *spec.albumPeak);
    }
    const auto answer = exchange({{"op"_L1, "tag"_L1},
                                  {"pathBase64"_L1, QString::fromLatin1(path.toBase64())},
                                  {"temporaryBase64"_L1, QString::fromLatin1(temporary.toBase64())},
                                  {"tags"_L1, fields}},
                                 cancellation, progress);
    if (!answer) {
        return answer.error();
    }
    const QJsonObject& result = answer.value();
    EngineTagged tagged;
    tagged.upToDate = result.value("upToDate"_L1).toBool();
    tagged.inPlace = result.value("inPlace"_L1).toBool();
    const QJsonObject written = result.value("fields"_L1).toObject();
    for (auto it = written.begin(); it != written.end(); ++it) {
        tagged.fields.insert(it.key(), it.value().toString());
    }
    for (const QJsonValue& name : result.value("otherTags"_L1).toArray()) {
        tagged.otherTags.append(name.toString());
    }
    return tagged;
}

Result<EngineMeasurement, EngineFailure>
EnginePool::request(QJsonObject request, const CancellationTokenPtr& cancellation, const Progress& progress)
{
    const auto answer = exchange(std::move(request), cancellation, progress);
    if (!answer) {
        return answer.error();
    }
    const auto measurement = readMeasurement(answer.value());
    if (!measurement) {
        return stopped();
    }
    return *measurement;
}

Result<QJsonObject, EngineFailure> EnginePool::exchange(QJsonObject request, const CancellationTokenPtr& cancellation,
                                                        const Progress& progress)
{
    const auto isCancelled = [&cancellation] { return cancellation && cancellation->isCancelled(); };
    if (isCancelled()) {
        return EngineFailure{EngineFailure::Kind::cancelled, {}, {}};
    }
    auto acquired = acquire();
    if (!acquired) {
        return acquired.error();
    }
    std::unique_ptr<EngineProcess> engine = std::move(acquired.value());

    qint64 id = 0;
    {
        std::lock_guard lock(m_lock);
        id = m_nextId++;
    }
    request.insert("id"_L1, static_cast<double>(id));
    if (!engine->writeLine(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n')) {
        return stopped();
    }
    for (;;) {
        QByteArray line;
        switch (engine->readLine(line, m_options.quietDeadlineMilliseconds, isCancelled)) {
        case EngineProcess::ReadStatus::line:
            break;
        case EngineProcess::ReadStatus::cancelled:
            // The engine dies with the unique_ptr: SIGKILL, reaped.
            return EngineFailure{EngineFailure::Kind::cancelled, {}, {}};
        case EngineProcess::ReadStatus::stopped:
            return EngineFailure{EngineFailure::Kind::engineStopped, {}, {}, engine->endingSignal()};
        case EngineProcess::ReadStatus::timedOut:
            return EngineFailure{
                EngineFailure::Kind::engineUnresponsive, {}, {}, 0, m_options.quietDeadlineMilliseconds / 1000};
        }
        const QJsonObject answer = QJsonDocument::fromJson(line).object();
        if (answer.value("id"_L1).toDouble() != static_cast<double>(id)) {
            // A line that is not ours means the conversation is lost.
            return stopped();
        }
        if (answer.contains("progress"_L1)) {
            const QJsonObject counts = answer.value("progress"_L1).toObject();
            if (progress) {
                progress(static_cast<qint64>(counts.value("read"_L1).toDouble()),
                         static_cast<qint64>(counts.value("total"_L1).toDouble()));
            }
            continue;
        }
        if (answer.contains("error"_L1)) {
            const QJsonObject error = answer.value("error"_L1).toObject();
            release(std::move(engine));
            return EngineFailure{EngineFailure::Kind::fileFailed, error.value("kind"_L1).toString(),
                                 error.value("message"_L1).toString()};
        }
        if (!answer.value("result"_L1).isObject()) {
            return stopped();
        }
        release(std::move(engine));
        return answer.value("result"_L1).toObject();
    }
}
