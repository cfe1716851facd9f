#include "engine/EnginePool.h"

#include "base/AppPaths.h"
#include "engine/EngineProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The engine greets within milliseconds; this only guards against a wrong program.
constexpr int greetingMilliseconds = 10000;

// The counts alone, for the requests of one pass.
EnginePool::PassProgress counted(const EnginePool::Progress& progress)
{
    if (!progress) {
        return {};
    }
    return [progress](const EngineProgress& counts) { progress(counts.read, counts.total); };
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
    if (status != EngineProcess::ReadStatus::line ||
        !EngineMessages::isGreeting(QJsonDocument::fromJson(line).object())) {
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

template <typename Answer>
Result<Answer, EngineFailure> EnginePool::ask(QJsonObject request, const CancellationTokenPtr& cancellation,
                                              const PassProgress& progress)
{
    const auto answer = exchange(std::move(request), cancellation, progress);
    if (!answer) {
        return answer.error();
    }
    auto message = EngineMessages::fromJson<Answer>(answer.value());
    if (!message) {
        return stopped();
    }
    return std::move(*message);
}

Result<EngineMeasurement, EngineFailure> EnginePool::measure(const EngineMeasureRequest& request,
                                                             const CancellationTokenPtr& cancellation,
                                                             const Progress& progress)
{
    return ask<EngineMeasurement>(EngineMessages::toJson(request), cancellation, counted(progress));
}

Result<EngineRendered, EngineFailure> EnginePool::render(const EngineRenderRequest& request,
                                                         const CancellationTokenPtr& cancellation,
                                                         const PassProgress& progress)
{
    return ask<EngineRendered>(EngineMessages::toJson(request), cancellation, progress);
}

Result<EngineNormalized, EngineFailure> EnginePool::normalize(const EngineNormalizeRequest& request,
                                                              const CancellationTokenPtr& cancellation,
                                                              const PassProgress& progress)
{
    return ask<EngineNormalized>(EngineMessages::toJson(request), cancellation, progress);
}

Result<EngineTracks, EngineFailure> EnginePool::tracks(const EngineTracksRequest& request,
                                                       const CancellationTokenPtr& cancellation,
                                                       const PassProgress& progress)
{
    return ask<EngineTracks>(EngineMessages::toJson(request), cancellation, progress);
}

Result<EngineRemuxed, EngineFailure> EnginePool::remux(const EngineRemuxRequest& request,
                                                       const CancellationTokenPtr& cancellation,
                                                       const PassProgress& progress)
{
    return ask<EngineRemuxed>(EngineMessages::toJson(request), cancellation, progress);
}

Result<EngineTagged, EngineFailure> EnginePool::tag(const EngineTagRequest& request,
                                                    const CancellationTokenPtr& cancellation, const Progress& progress)
{
    return ask<EngineTagged>(EngineMessages::toJson(request), cancellation, counted(progress));
}

Result<QJsonObject, EngineFailure> EnginePool::exchange(QJsonObject request, const CancellationTokenPtr& cancellation,
                                                        const PassProgress& progress)
{
    const auto isCancelled = [&cancellation] { return cancellation && cancellation->isCancelled(); };
    if (isCancelled()) {
        return EngineFailure{EngineFailure::Kind::cancelled, {}, {}};
    }
    qint64 id = 0;
    {
        std::lock_guard lock(m_lock);
        id = m_nextId++;
    }
    // Written before the turn is taken, so it goes out the moment one comes free.
    const QByteArray line =
        QJsonDocument(EngineMessages::withId(std::move(request), double(id))).toJson(QJsonDocument::Compact) + '\n';
    EngineTurns::Job* const turn = cancellation ? cancellation->turn() : nullptr;
    if (turn && !turn->take(isCancelled)) {
        return EngineFailure{EngineFailure::Kind::cancelled, {}, {}};
    }
    // Given back however the request ends; as soon as the answer is in when it is one.
    const auto giveBack = qScopeGuard([turn] {
        if (turn) {
            turn->give();
        }
    });
    // This answer is handed back once the job that had the turn before has ended.
    const auto awaitEarlier = [turn, &isCancelled] { return !turn || turn->awaitEarlier(isCancelled); };
    auto acquired = acquire();
    if (!acquired) {
        return acquired.error();
    }
    std::unique_ptr<EngineProcess> engine = std::move(acquired.value());
    if (!engine->writeLine(line)) {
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
        // The engine and the turn go to the next request before the answer is read: the engine is idle now, and a
        // whole line it wrote is always one of its answers to this request.
        if (EngineMessages::endsRequest(line)) {
            release(std::move(engine));
            if (turn) {
                turn->give();
            }
        }
        const auto answer = EngineMessages::readAnswer(QJsonDocument::fromJson(line).object(), double(id));
        switch (answer.kind) {
        case EngineMessages::Answer::Kind::progress:
            if (progress) {
                progress(*EngineMessages::fromJson<EngineProgress>(answer.body));
            }
            continue;
        case EngineMessages::Answer::Kind::error: {
            const auto error = EngineMessages::fromJson<EngineError>(answer.body);
            awaitEarlier();
            return EngineFailure{EngineFailure::Kind::fileFailed, error->kind, error->message};
        }
        case EngineMessages::Answer::Kind::result:
            if (!awaitEarlier()) {
                return EngineFailure{EngineFailure::Kind::cancelled, {}, {}};
            }
            return answer.body;
        case EngineMessages::Answer::Kind::foreign:
        case EngineMessages::Answer::Kind::malformed:
            // A line that is not ours means the conversation is lost.
            return stopped();
        }
        return stopped();
    }
}
