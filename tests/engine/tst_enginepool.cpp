#include "AudioFixtures.h"
#include "EngineChildren.h"

#include "engine/EnginePool.h"
#include "engine/EngineProtocol.h"
#include "loudness/meter/GatedBlockHistogram.h"
#include "loudness/meter/LoudnessCurve.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <future>
#include <span>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(EngineFailure::Kind)

using namespace Qt::StringLiterals;

namespace {

EnginePool::Options engineOptions(bool testRequests, int quietDeadline = 30000)
{
    EnginePool::Options options;
    options.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
    if (testRequests) {
        options.arguments = {QString::fromLatin1(EngineProtocol::testRequestsFlag)};
    }
    options.quietDeadlineMilliseconds = quietDeadline;
    return options;
}

// Gone and reaped: not even a zombie is left.
bool processGone(int pid)
{
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// The state letter of /proc/<pid>/stat, or 0 when there is no such process.
char processState(int pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

// Ended and not yet reaped. The engine keeps a meter thread, and its main thread shows 'Z' while
// that one is still exiting, before its parent can reap it or its sockets close.
bool isZombie(int pid)
{
    return processState(pid) == 'Z' &&
           QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
}

} // namespace

class TestEnginePool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_tone = m_dir.filePath(u"tone.wav"_s);
        QVERIFY(AudioFixtures::makeTone(m_tone, 1.5, -6));
    }

    void oneEngineServesRequestAfterRequest()
    {
        EnginePool pool(engineOptions(false));
        for (int i = 0; i < 3; ++i) {
            const auto reading = pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken());
            QVERIFY(reading.isOk());
            QCOMPARE(reading.value().frames, 72000);
            QCOMPARE(reading.value().sampleRate, 48000);
            QCOMPARE(reading.value().channels, 1);
        }
        QCOMPARE(pool.startedCount(), 1);
        QCOMPARE(engineChildren().size(), size_t(1));
        // In its own process group, so a Ctrl-C in the terminal does not reach it.
        const int pid = engineChildren().front();
        QCOMPARE(::getpgid(pid), pid);
    }

    // A crash or a hang costs only that request; the next one gets a fresh engine.
    // The gated blocks travel with the reading; a mono file heard on two speakers reads 3.01 dB louder,
    // and a stereo file is not changed by the option.
    void histogramAndDualMono()
    {
        const QString stereo = m_dir.filePath(u"stereo.wav"_s);
        QVERIFY(AudioFixtures::makeTone(stereo, 1.5, -6, 48000, {u"-ac"_s, u"2"_s}));
        EnginePool pool(engineOptions(false));
        const auto token = makeCancellationToken();
        const auto mono = pool.measure({QFile::encodeName(m_tone), false}, token);
        const auto heard = pool.measure({QFile::encodeName(m_tone), true}, token);
        const auto plain = pool.measure({QFile::encodeName(stereo), false}, token);
        const auto twice = pool.measure({QFile::encodeName(stereo), true}, token);
        QVERIFY(mono && heard && plain && twice);
        QVERIFY2(qAbs(heard.value().integrated - mono.value().integrated - 3.01) < 0.02,
                 qPrintable(QString::number(heard.value().integrated - mono.value().integrated)));
        QCOMPARE(twice.value().integrated, plain.value().integrated);

        const QByteArray& bytes = mono.value().blockHistogram;
        QVERIFY(!bytes.isEmpty() && bytes.size() <= 16 * 1024);
        const auto histogram = GatedBlockHistogram::fromBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        QVERIFY(histogram);
        QVERIFY(qAbs(histogram->integrated() - mono.value().integrated) < 0.05);
    }

    void crashOrHangFailsOnlyThatFile_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<EngineFailure::Kind>("kind");
        // A death names its signal; a silence its length (the deadline, rounded down to seconds).
        QTest::addColumn<int>("signal");
        QTest::newRow("crash") << u"sonavel-crash-tone.wav"_s << EngineFailure::Kind::engineStopped << int(SIGABRT);
        QTest::newRow("hang") << u"sonavel-hang-tone.wav"_s << EngineFailure::Kind::engineUnresponsive << 0;
    }
    void crashOrHangFailsOnlyThatFile()
    {
        QFETCH(QString, fixture);
        QFETCH(EngineFailure::Kind, kind);
        QFETCH(int, signal);
        EnginePool pool(engineOptions(true, 1000));
        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        const int first = engineChildren().front();

        const auto failed = pool.measure({QFile::encodeName(fixture)}, makeCancellationToken());
        QVERIFY(!failed.isOk());
        QCOMPARE(failed.error().kind, kind);
        QCOMPARE(failed.error().signal, signal);
        QCOMPARE(failed.error().quietSeconds, kind == EngineFailure::Kind::engineUnresponsive ? 1 : 0);
        QVERIFY(processGone(first));
        QVERIFY(engineChildren().empty());

        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        QCOMPARE(pool.startedCount(), 2);
        QVERIFY(engineChildren().front() != first);
    }

    // A runaway allocation fails one file: the engine lives under an address-space limit of at most 4 GiB.
    void engineHasAMemoryLimit()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers need the address space unlimited");
#endif
        EnginePool pool(engineOptions(false));
        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        QFile limits(u"/proc/%1/limits"_s.arg(engineChildren().front()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = limits.readAll().split('\n');
        qint64 soft = -1;
        for (const QByteArray& line : lines) {
            if (line.startsWith("Max address space")) {
                soft = line.mid(26).simplified().split(' ').value(0).toLongLong();
            }
        }
        QVERIFY2(soft > 0 && soft <= (qint64(4) << 30), qPrintable(QString::number(soft)));
    }

    void cancelKillsTheEngine()
    {
        EnginePool pool(engineOptions(true));
        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        const int first = engineChildren().front();
        const auto token = makeCancellationToken();
        std::thread canceller([token] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            token->cancel();
        });
        // Hangs forever on its own: only the token can end it before the 30 s deadline.
        const auto cancelled = pool.measure({"sonavel-hang-tone.wav"}, token);
        canceller.join();
        QVERIFY(!cancelled.isOk());
        QCOMPARE(cancelled.error().kind, EngineFailure::Kind::cancelled);
        QVERIFY(processGone(first));

        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        QCOMPARE(pool.startedCount(), 2);
    }

    // The jobs of a run share its turns: never two requests at once on one turn, so one engine serves them all. A
    // job's answer waits until the job it took the turn from has ended; an earlier job never waits for a later.
    void jobsOfARunTakeTurns()
    {
        EnginePool pool(engineOptions(false));
        const auto turns = std::make_shared<EngineTurns>(1);
        const auto run = makeCancellationToken();
        const auto first = std::make_shared<CancellationToken>(run, turns->join());
        const auto later = std::make_shared<CancellationToken>(run, turns->join());
        const QByteArray tone = QFile::encodeName(m_tone);
        QVERIFY(pool.measure({tone}, first).isOk());

        std::atomic<bool> rendering = false;
        const EngineRenderSpec spec{EngineContainer::wav, 24, 0, 0.0, false};
        auto waiting = std::async(std::launch::async, [&] {
            return pool.render({tone, QFile::encodeName(m_dir.filePath(u"turns.wav"_s)), spec}, later,
                               [&rendering](const EngineProgress&) { rendering = true; });
        });
        const auto ends = qScopeGuard([&] { first->turn()->end(); });
        QTRY_VERIFY(rendering);
        // The turn comes back with the render's answer, and the first job takes it without waiting for the later.
        QVERIFY(pool.measure({tone}, first).isOk());
        QCOMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        first->turn()->end();
        QVERIFY(waiting.get().isOk());
        QCOMPARE(pool.startedCount(), 1);
    }

    // A request behind a hung one, waiting in its engine's socket or for the turn: a cancel of the run stops
    // both, and an engine given up loses the request sent ahead to it, which then goes to a fresh one.
    void requestBehindAHungOne_data()
    {
        QTest::addColumn<bool>("cancels");
        QTest::newRow("run cancelled") << true;
        QTest::newRow("engine given up") << false;
    }
    void requestBehindAHungOne()
    {
        QFETCH(bool, cancels);
        EnginePool pool(engineOptions(true, 500));
        const auto turns = std::make_shared<EngineTurns>(1);
        const auto run = makeCancellationToken();
        const auto hung = std::make_shared<CancellationToken>(run, turns->join());
        const auto next = std::make_shared<CancellationToken>(run, turns->join());
        auto hanging = std::async(std::launch::async, [&] { return pool.measure({"sonavel-hang-tone.wav"}, hung); });
        QTRY_COMPARE(engineChildren().size(), size_t(1));
        auto behind = std::async(std::launch::async, [&] { return pool.measure({QFile::encodeName(m_tone)}, next); });
        const auto ends = qScopeGuard([&hung] { hung->turn()->end(); });
        if (cancels) {
            run->cancel();
            QCOMPARE(hanging.get().error().kind, EngineFailure::Kind::cancelled);
            QCOMPARE(behind.get().error().kind, EngineFailure::Kind::cancelled);
            QCOMPARE(pool.startedCount(), 1);
            return;
        }
        QCOMPARE(hanging.get().error().kind, EngineFailure::Kind::engineUnresponsive);
        hung->turn()->end();
        const auto measured = behind.get();
        QVERIFY(measured.isOk());
        QCOMPARE(measured.value().frames, 72000);
        QCOMPARE(pool.startedCount(), 2);
    }

    void alreadyCancelledStartsNothing()
    {
        EnginePool pool(engineOptions(false));
        const auto token = makeCancellationToken();
        token->cancel();
        const auto result = pool.measure({QFile::encodeName(m_tone)}, token);
        QVERIFY(!result.isOk());
        QCOMPARE(result.error().kind, EngineFailure::Kind::cancelled);
        QCOMPARE(pool.startedCount(), 0);
    }

    // Only an engine started with the flag breaks on the files named to break it.
    void testRequestsNeedTheFlag()
    {
        EnginePool pool(engineOptions(false));
        const QString crash = m_dir.filePath(u"sonavel-crash-tone.wav"_s);
        QVERIFY(QFile::copy(m_tone, crash));
        QVERIFY(pool.measure({QFile::encodeName(crash)}, makeCancellationToken()).isOk());
        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        QCOMPARE(pool.startedCount(), 1);
    }

    // An idle engine killed from outside is replaced without failing the next file.
    void engineDiedWhileIdle()
    {
        EnginePool pool(engineOptions(false));
        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        const int first = engineChildren().front();
        QCOMPARE(::kill(first, SIGKILL), 0);
        // Wait until the kernel has ended it: a zombie that only the pool may reap.
        QTRY_VERIFY_WITH_TIMEOUT(isZombie(first), 10000);
        QVERIFY(pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken()).isOk());
        QCOMPARE(pool.startedCount(), 2);
    }

    // A render request writes the file, reports the source frames read as it goes, and answers with what it
    // wrote; the same engine then measures the result. An output path already taken is never replaced.
    void renderStreamsProgressAndNeverReplaces()
    {
        const QString source = m_dir.filePath(u"long.wav"_s);
        QVERIFY(AudioFixtures::makeTone(source, 4, -20, 44100));
        const QString output = m_dir.filePath(u"rendered.wav"_s);
        EnginePool pool(engineOptions(false));
        QList<std::pair<qint64, qint64>> counts;
        const EngineRenderSpec renderSpec{EngineContainer::wav, 16, 48000, -6.0, true};
        const auto rendered = pool.render({QFile::encodeName(source), QFile::encodeName(output), renderSpec},
                                          makeCancellationToken(), [&counts](const EngineProgress& progress) {
                                              counts.append({progress.read, progress.total});
                                          });
        QVERIFY(rendered.isOk());
        QCOMPARE(rendered.value().sampleRate, 48000);
        QCOMPARE(rendered.value().channels, 1);
        QCOMPARE(rendered.value().sourceFrames, 4 * 44100);
        QCOMPARE(rendered.value().sampleFrames, 4 * 48000);
        QVERIFY(rendered.value().dithered);
        QVERIFY(counts.size() >= 2);
        for (qsizetype i = 1; i < counts.size(); ++i) {
            QVERIFY(counts.at(i).first > counts.at(i - 1).first);
        }
        QCOMPARE(counts.last(), (std::pair<qint64, qint64>(4 * 44100, 4 * 44100)));
        const auto measured = pool.measure({QFile::encodeName(output)}, makeCancellationToken());
        QVERIFY(measured.isOk());
        QCOMPARE(measured.value().frames, 4 * 48000);
        QCOMPARE(pool.startedCount(), 1);

        const QByteArray before = [&output] {
            QFile file(output);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const auto again =
            pool.render({QFile::encodeName(source), QFile::encodeName(output), renderSpec}, makeCancellationToken());
        QVERIFY(!again.isOk());
        QCOMPARE(again.error().kind, EngineFailure::Kind::fileFailed);
        QFile kept(output);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }

    // The answer carries the loudness over time: a quiet stretch between two loud ones shows where it is and
    // how loud each part is, against ffmpeg's own reading of each part alone.
    void measureCarriesTheCurve()
    {
        const QString loudTone = u"0.5*sin(2*PI*440*t)"_s;
        const QString quietTone = u"0.02*sin(2*PI*440*t)"_s;
        const QString dipped = m_dir.filePath(u"dipped.wav"_s);
        const QString loud = m_dir.filePath(u"loud.wav"_s);
        const QString quiet = m_dir.filePath(u"quiet.wav"_s);
        const auto lavfi = [](const QString& expression, int seconds) {
            return u"aevalsrc='%1':s=8000:d=%2"_s.arg(expression).arg(seconds);
        };
        QVERIFY(
            AudioFixtures::makeFromLavfi(dipped, lavfi(u"if(between(t,10,40),%1,%2)"_s.arg(quietTone, loudTone), 50)));
        QVERIFY(AudioFixtures::makeFromLavfi(loud, lavfi(loudTone, 10)));
        QVERIFY(AudioFixtures::makeFromLavfi(quiet, lavfi(quietTone, 10)));
        const auto loudLevel = AudioFixtures::measure(loud);
        const auto quietLevel = AudioFixtures::measure(quiet);
        QVERIFY(loudLevel && quietLevel);

        EnginePool pool(engineOptions(false));
        const auto reading = pool.measure({QFile::encodeName(dipped)}, makeCancellationToken());
        QVERIFY(reading.isOk());
        QVERIFY(reading.value().curve.size() <= 16 * 1024);
        const auto curve = LoudnessCurve::fromBytes(std::span(
            reinterpret_cast<const std::uint8_t*>(reading.value().curve.constData()), reading.value().curve.size()));
        QVERIFY(curve);
        QCOMPARE(curve->secondsPerBucket, 1u);
        QCOMPARE(curve->seconds, 50u);
        // Bucket k is the 3 s ending at second k + 1: 2..9 and 42..49 hear only tone, 12..39 only the quiet part.
        const auto near = [](float value, double expected) { return std::abs(value - expected) <= 0.5; };
        for (std::size_t k = 0; k < 50; ++k) {
            const bool loudPart = (k >= 2 && k <= 9) || k >= 42;
            const bool quietPart = k >= 12 && k <= 39;
            if (loudPart) {
                QVERIFY2(near(curve->maxShortTerm[k], loudLevel->integratedLUFS), qPrintable(QString::number(k)));
            } else if (quietPart) {
                QVERIFY2(near(curve->maxShortTerm[k], quietLevel->integratedLUFS), qPrintable(QString::number(k)));
            } else if (k == 10 || k == 40) {
                // Across an edge the window still (or already) hears the loud part.
                QVERIFY2(curve->maxShortTerm[k] > quietLevel->integratedLUFS + 3, qPrintable(QString::number(k)));
            }
        }
    }

    // File names travel as bytes: one that is not UTF-8 reaches the engine intact.
    void pathBytesSurvive()
    {
        const QByteArray odd = QFile::encodeName(m_dir.path()) + "/\xff\xfe name \"quoted\"\n\\.wav";
        QCOMPARE(::link(QFile::encodeName(m_tone).constData(), odd.constData()), 0);
        EnginePool pool(engineOptions(false));
        const auto reading = pool.measure({odd}, makeCancellationToken());
        ::unlink(odd.constData());
        QVERIFY(reading.isOk());
        QCOMPARE(reading.value().frames, 72000);
    }

    // An application that ends without cleaning up (a crash, a kill) takes its engines with it.
    void engineEndsWithTheApplication()
    {
        QProcess helper;
        helper.start(QStringLiteral(ENGINE_POOL_HELPER), {QStringLiteral(SONAVEL_TEST_ENGINE), m_tone});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode(), 0);
        const int pid = helper.readAllStandardOutput().trimmed().toInt();
        QVERIFY(pid > 0);
        // Killed at once; gone, or a zombie awaiting a reaper that is not us.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid) || processState(pid) == 'Z', 10000);
    }

    void engineThatCannotStart_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<EngineFailure::Kind>("kind");
        QTest::newRow("none in the resource folder") << std::optional<QString>() << EngineFailure::Kind::engineMissing;
        QTest::newRow("not there") << std::optional<QString>(m_dir.filePath(u"no-engine"_s))
                                   << EngineFailure::Kind::launchFailed;
        QTest::newRow("not an engine") << std::optional<QString>(u"/bin/true"_s) << EngineFailure::Kind::launchFailed;
    }
    void engineThatCannotStart()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(EngineFailure::Kind, kind);
        EnginePool::Options options = engineOptions(false);
        options.enginePath = path;
        EnginePool pool(options);
        const auto result = pool.measure({QFile::encodeName(m_tone)}, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error().kind, kind);
    }

private:
    QTemporaryDir m_dir;
    QString m_tone;
};

QTEST_GUILESS_MAIN(TestEnginePool)
#include "tst_enginepool.moc"
