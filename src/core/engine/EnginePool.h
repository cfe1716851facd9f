#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"
#include "engine/EngineMessages.h"
#include "engine/EngineNormalizeMessages.h"
#include "engine/EngineVideoMessages.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class EngineProcess;

struct EngineFailure {
    enum class Kind {
        engineMissing,      // no engine in the resource folder
        launchFailed,       // it could not be started or did not greet us
        engineStopped,      // it died during a request (`signal` says how, when known)
        cancelled,          // the token was set; the engine was killed
        fileFailed,         // the engine answered that the file could not be read
        engineUnresponsive, // it said nothing past the deadline and was killed
    };
    Kind kind = Kind::engineStopped;
    // For `fileFailed` the engine's error kind ("openFailed", "decodeFailed", "diskFull", …).
    QString code;
    // For `fileFailed` and `launchFailed`, a description.
    QString message;
    // For `engineStopped`, the signal that ended it (0: it exited, or it is not known).
    int signal = 0;
    // For `engineUnresponsive`, how long it was silent.
    int quietSeconds = 0;

    bool operator==(const EngineFailure&) const = default;
};

// The resident engines, one per job slot: a job takes an idle engine (starting one when none is
// idle), sends its request, and gives the engine back for the next job. An engine that crashed, hung
// or was cancelled is killed and dropped; the next job starts a fresh one. A request whose token has a turn
// (a job of a run keeping one job ahead) waits for one of its run's turns first.
class EnginePool {
public:
    struct Options {
        std::optional<QString> enginePath;
        QStringList arguments;
        // A request fails with `engineStopped` after this long without a line from the engine.
        int quietDeadlineMilliseconds = 30000;
        // Idle engines kept beyond this many are ended; enough for every job slot of a large -j.
        int maxIdle = 32;
    };

    explicit EnginePool(Options options);
    ~EnginePool();
    EnginePool(const EnginePool&) = delete;
    EnginePool& operator=(const EnginePool&) = delete;

    // The pool on the application's own engine.
    static std::shared_ptr<EnginePool> bundled();

    using Progress = std::function<void(qint64 read, qint64 total)>;
    // A render's progress tells its passes apart: the render, then the decode that verifies a lossy output.
    using PassProgress = std::function<void(const EngineProgress&)>;

    // Decodes and measures the file at `request.path` (its bytes, whatever they are). Blocks the calling thread.
    Result<EngineMeasurement, EngineFailure> measure(const EngineMeasureRequest& request,
                                                     const CancellationTokenPtr& cancellation,
                                                     const Progress& progress = {});
    // Renders `request.source` into `request.output`, which the engine creates and never replaces. A failed,
    // cancelled or stopped render may leave a partial output: the caller removes it.
    Result<EngineRendered, EngineFailure> render(const EngineRenderRequest& request,
                                                 const CancellationTokenPtr& cancellation,
                                                 const PassProgress& progress = {});
    // Measures `request.render.source`, plans its gain and renders (and verifies) it, in one request; a source
    // that cannot be measured answers with its `sourceFailure`. A failure may leave a partial output, as render().
    Result<EngineNormalized, EngineFailure> normalize(const EngineNormalizeRequest& request,
                                                      const CancellationTokenPtr& cancellation,
                                                      const PassProgress& progress = {});
    // Measures every audio track of a video file, each on its own.
    Result<EngineTracks, EngineFailure> tracks(const EngineTracksRequest& request,
                                               const CancellationTokenPtr& cancellation,
                                               const PassProgress& progress = {});
    // Writes a video file again with its tracks' gains; a failure may leave a partial output: the caller removes it.
    Result<EngineRemuxed, EngineFailure> remux(const EngineRemuxRequest& request,
                                               const CancellationTokenPtr& cancellation,
                                               const PassProgress& progress = {});
    // Writes loudness tags into `request.path` by way of a copy at `request.temporary` beside it. A render's
    // progress lines count bytes here. A cancelled or stopped request may leave the temporary file: the caller
    // removes it; the file itself is then either as it was or fully tagged.
    Result<EngineTagged, EngineFailure> tag(const EngineTagRequest& request, const CancellationTokenPtr& cancellation,
                                            const Progress& progress = {});
    // How many engine processes this pool has started so far.
    int startedCount() const;

private:
    template <typename Answer>
    Result<Answer, EngineFailure> ask(QJsonObject request, const CancellationTokenPtr& cancellation,
                                      const PassProgress& progress);
    // Sends one request and returns its result object.
    Result<QJsonObject, EngineFailure> exchange(QJsonObject request, const CancellationTokenPtr& cancellation,
                                                const PassProgress& progress);
    // A request sent ahead to the engine of its run's one turn: that engine comes with the turn when the request
    // in flight there ends, or the request is lost with the engine.
    struct Ahead {
        std::unique_ptr<EngineProcess> engine;
        bool lost = false;
    };
    struct InFlight {
        EngineProcess* engine = nullptr;
        std::shared_ptr<Ahead> ahead;
    };
    // Under the lock: sends `line` to the engine of the run's request in flight, if it may go there now.
    std::shared_ptr<Ahead> sendAhead(EngineTurns::Job& turn, const QByteArray& line);
    // An engine whose request has ended goes to the request sent ahead to it, or back to the idle ones.
    void handOn(EngineTurns::Job* turn, std::unique_ptr<EngineProcess> engine);
    Result<std::unique_ptr<EngineProcess>, EngineFailure> acquire();
    Result<std::unique_ptr<EngineProcess>, EngineFailure> start();
    void release(std::unique_ptr<EngineProcess> engine);
    std::optional<std::pair<int, int>> spawnOnLauncher(int& error);
    void launcherLoop();

    Options m_options;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<EngineProcess>> m_idle;
    // By run, the engine its one turn's request is on.
    std::map<const EngineTurns*, InFlight> m_inFlight;
    std::condition_variable m_handedOver;
    int m_started = 0;
    qint64 m_nextId = 1;

    // Engines are forked on one long-lived thread: PR_SET_PDEATHSIG fires when the *thread* that
    // forked ends, and pool threads come and go.
    struct SpawnRequest {
        bool done = false;
        std::optional<std::pair<int, int>> spawned;
        int error = 0;
    };
    std::mutex m_launchLock;
    std::condition_variable m_launchWake;
    std::deque<SpawnRequest*> m_launchQueue;
    bool m_launcherStop = false;
    std::thread m_launcher;
};

using EnginePoolPtr = std::shared_ptr<EnginePool>;
