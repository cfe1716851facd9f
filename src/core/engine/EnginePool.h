#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class EngineProcess;

// What the engine read from one file.
struct EngineMeasurement {
    double integrated = 0;        // LUFS, -inf for silence
    double truePeak = 0;          // dBTP
    double loudnessRange = 0;     // LU
    double relativeThreshold = 0; // LUFS
    // LUFS: the loudest 400 ms block and 3 s window; -inf when none sounds or the engine sent none.
    double momentaryMax = -std::numeric_limits<double>::infinity();
    double shortTermMax = -std::numeric_limits<double>::infinity();
    int sampleRate = 0;
    int channels = 0;
    qint64 frames = 0;
    // GatedBlockHistogram::toBytes() of the file's gated blocks; empty when the engine sent none.
    QByteArray blockHistogram = {};
    // LoudnessCurve::toBytes() of the loudness over time; empty when the engine sent none.
    QByteArray curve = {};

    bool operator==(const EngineMeasurement&) const = default;
};

struct EngineMeasureOptions {
    // A mono file is measured as heard on two speakers.
    bool dualMono = false;
};

// What the engine is asked to write: the container names the codec family.
struct EngineRenderSpec {
    QString container;  // wav, aiff, caf, flac, mp3, m4a, opus, mka
    int bitDepth = 24;  // 16 or 24, or 0 to keep the source's; PCM and FLAC only
    int sampleRate = 0; // 0 keeps the source's
    double gainDB = 0;
    bool copyCover = true;
    // A true-peak limiter after the gain at this ceiling (dBTP), allowed to take off at most
    // `limiterMaxReductionDB`; absent, the gain stays linear.
    std::optional<double> limiterCeilingDBTP = std::nullopt;
    double limiterMaxReductionDB = 0;

    bool operator==(const EngineRenderSpec&) const = default;
};

// What one render wrote, and how much of its source it found.
struct EngineRendered {
    qint64 sampleFrames = 0;
    int sampleRate = 0;
    int channels = 0;
    bool dithered = false;
    // 16 or 24 for PCM and FLAC, 0 for a lossy codec.
    int bitDepth = 0;
    bool coverCopied = false;
    // The source's cover had no room in the container (WAV, CAF).
    bool coverDropped = false;
    // Fewer channels than the source's (MP3 takes two at most).
    bool downmixed = false;
    // At the source's rate: decoded, and what its header promised (0 when unknown).
    qint64 sourceFrames = 0;
    qint64 expectedSourceFrames = 0;
    int sourceSampleRate = 0;
    bool sourceLossless = false;
    qint64 skippedPackets = 0;
    // Where the skipped packets lie, in seconds from the start.
    QList<std::pair<double, double>> undecodable = {};
    // The most the limiter took off, in dB; 0 without one.
    double limiterReductionDB = 0;
    // The file the engine created; 0 when it did not say.
    quint64 outputDevice = 0;
    quint64 outputInode = 0;
    // How far the peaks passed the ceiling where the limiter's allowance ran out, in dB; 0 when it sufficed.
    double limiterExcessDB = 0;
    // Limited PCM and FLAC renders: the integrated loudness and true peak the render metered on what it
    // encoded (no dual mono); absent otherwise and for silence.
    std::optional<double> renderedLUFS;
    std::optional<double> renderedTruePeakDBTP;

    bool operator==(const EngineRendered&) const = default;
};

// The loudness tags one file is to carry (ReplayGain 2.0, or Opus's R128 gains).
struct EngineTagSpec {
    double referenceLUFS = -18.0;
    double trackGainDB = 0;
    double trackPeak = 0; // linear
    std::optional<double> albumGainDB = std::nullopt;
    std::optional<double> albumPeak = std::nullopt;
    bool preserveModificationTime = false;

    bool operator==(const EngineTagSpec&) const = default;
};

// What one tag request did.
struct EngineTagged {
    // The tags already held the values: the file was not written.
    bool upToDate = false;
    // Tagged where it is (it has other links) instead of replaced.
    bool inPlace = false;
    // Field name -> text, as written or found.
    QMap<QString, QString> fields;
    // Loudness tags of another scheme left in the file (iTunNORM, MP3Gain's).
    QStringList otherTags;

    bool operator==(const EngineTagged&) const = default;
};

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
// or was cancelled is killed and dropped; the next job starts a fresh one.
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

    // Decodes and measures the file at `path` (its bytes, whatever they are). Blocks the calling thread.
    Result<EngineMeasurement, EngineFailure> measure(const QByteArray& path, const EngineMeasureOptions& options,
                                                     const CancellationTokenPtr& cancellation,
                                                     const Progress& progress = {});
    // Renders `source` into `output`, which the engine creates and never replaces. A failed, cancelled or
    // stopped render may leave a partial `output`: the caller removes it.
    Result<EngineRendered, EngineFailure> render(const QByteArray& source, const QByteArray& output,
                                                 const EngineRenderSpec& renderSpec,
                                                 const CancellationTokenPtr& cancellation,
                                                 const Progress& progress = {});
    // Writes loudness tags into `path` by way of a copy at `temporary` beside it. A render's progress lines count
    // bytes here. A cancelled or stopped request may leave `temporary`: the caller removes it; the file itself is
    // then either as it was or fully tagged.
    Result<EngineTagged, EngineFailure> tag(const QByteArray& path, const QByteArray& temporary,
                                            const EngineTagSpec& spec, const CancellationTokenPtr& cancellation,
                                            const Progress& progress = {});
    // Any request object; "id" is added. For the tests of the recovery paths.
    Result<EngineMeasurement, EngineFailure> request(QJsonObject request, const CancellationTokenPtr& cancellation,
                                                     const Progress& progress = {});

    // How many engine processes this pool has started so far.
    int startedCount() const;
    // Process ids of the idle engines (for tests).
    std::vector<int> idlePids() const;

private:
    // Sends one request and returns its result object.
    Result<QJsonObject, EngineFailure> exchange(QJsonObject request, const CancellationTokenPtr& cancellation,
                                                const Progress& progress);
    Result<std::unique_ptr<EngineProcess>, EngineFailure> acquire();
    Result<std::unique_ptr<EngineProcess>, EngineFailure> start();
    void release(std::unique_ptr<EngineProcess> engine);
    std::optional<std::pair<int, int>> spawnOnLauncher(int& error);
    void launcherLoop();

    Options m_options;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<EngineProcess>> m_idle;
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
