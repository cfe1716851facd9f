/*
 * Runs a small helper program through FFmpegRunner and checks the exit code, both captured streams
 * and the error returned when no child can be started. Tests that cancel put the run on a second
 * thread through BackgroundRun, wait for the marker file the helper creates, cancel the shared
 * token and then wait for the run to finish. That order matters: without the marker, the cancel
 * could come before the child is running. A temporary folder made anew before each test holds the
 * markers and the fake binaries.
 */
#include "ffmpeg/FFmpegRunner.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>

namespace {

const QString helperPath = QStringLiteral(RUNNER_HELPER);

FFmpegRunner helperRunner()
{
    return FFmpegRunner(helperPath);
}

// Runs the helper on a thread of its own, so the test can act while it runs.
class BackgroundRun {
public:
    // The thread is created in the initializer but started in the body, once both members exist,
    // because the lambda stores its outcome in m_result through this.
    BackgroundRun(const QStringList& arguments, CancellationTokenPtr token)
        : m_thread(
              QThread::create([this, arguments, token] { m_result.emplace(helperRunner().run(arguments, token)); }))
    {
        m_thread->start();
    }
    // Blocks until the run has returned, since the thread still writes to this object. A test that
    // fails before cancelling therefore waits here until the helper gives up by itself.
    ~BackgroundRun() { m_thread->wait(); }

    bool isFinished() const { return m_thread->isFinished(); }
    // Call this only once isFinished() is true. Before that the optional is empty, or is being
    // filled by the other thread.
    const Result<FFmpegResult, FFmpegError>& result() const { return *m_result; }

private:
    std::optional<Result<FFmpegResult, FFmpegError>> m_result;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

class TestFFmpegRunner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Qt Test calls init() before each test function and each data row. Replacing the pointer
        // deletes the previous folder with its contents, so a marker left by one test can't
        // satisfy the next.
        m_tempDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tempDir->isValid());
    }

    void missingBinaryNeverStarts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("no arguments") << QStringList() << false << true;
        QTest::newRow("ffmpeg arguments") << QStringList{QStringLiteral("-version")} << false << true;
        // The missing binary is expected to win over the cancellation: this row wants
        // binaryNotFound like the others.
        QTest::newRow("cancelled token") << QStringList{QStringLiteral("-version")} << true << true;
        QTest::newRow("no token") << QStringList() << false << false;
    }
    void missingBinaryNeverStarts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, cancelled);
        QFETCH(bool, withToken);
        // A null token is a valid argument to run(). A row that sets cancelled must also set
        // withToken, because cancel() is called through this pointer.
        CancellationTokenPtr token = withToken ? makeCancellationToken() : nullptr;
        if (cancelled) {
            token->cancel();
        }
        const auto result = FFmpegRunner(std::nullopt).run(arguments, token);
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), FFmpegError::binaryNotFound());
    }

    void launchFailure_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        // Empty content means that no file is created, so the path points to nothing.
        QTest::newRow("missing file") << QStringLiteral("absent") << QByteArray() << false;
        QTest::newRow("text without execute bit") << QStringLiteral("notes.txt") << QByteArray("hello\n") << false;
        QTest::newRow("executable text, not a program") << QStringLiteral("fake") << QByteArray("hello\n") << true;
        // The executable flag has no effect here, as the folder branch never reads the
        // permissions.
        QTest::newRow("folder") << QStringLiteral("folder") << QByteArray() << true;
    }
    void launchFailure()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        const QString path = m_tempDir->filePath(fileName);
        if (fileName == QLatin1String("folder")) {
            QVERIFY(QDir(m_tempDir->path()).mkdir(fileName));
        } else if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            // Permissions are set explicitly, so the execute bit is the one thing that separates
            // the "notes.txt" row from the "fake" row.
            QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            if (executable) {
                permissions |= QFileDevice::ExeOwner;
            }
            QVERIFY(file.setPermissions(permissions));
        }

        // Several pool threads at once: each run must come back, none stays waiting on a pipe.
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        // Both counters are atomic because four pool threads raise them. Keeping the other
        // outcomes apart lets the wait below end even when a run returns something unexpected.
        std::atomic<int> launchFailures = 0;
        std::atomic<int> otherOutcomes = 0;
        for (int i = 0; i < 4; ++i) {
            pool.start([&] {
                const auto result = FFmpegRunner(path).run({QStringLiteral("-version")}, makeCancellationToken());
                if (!result.isOk() && result.error().kind == FFmpegError::Kind::launchFailed &&
                    !result.error().description.isEmpty()) {
                    ++launchFailures;
                } else {
                    ++otherOutcomes;
                }
            });
        }
        QTRY_COMPARE(launchFailures.load() + otherOutcomes.load(), 4);
        QCOMPARE(otherOutcomes.load(), 0);
        // A job raises its counter before it returns, so a sum of 4 doesn't yet mean that the
        // threads have left the lambda.
        QTRY_COMPARE(pool.activeThreadCount(), 0);
    }

    void exitStatusAndStreams_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("success") << 0;
        QTest::newRow("failure") << 1;
        QTest::newRow("other status") << 3;
        // The highest status a process can report by exiting, as only the low eight bits reach the
        // parent.
        QTest::newRow("255") << 255;
    }
    void exitStatusAndStreams()
    {
        QFETCH(int, code);
        const auto result =
            helperRunner().run({QStringLiteral("exit"), QString::number(code)}, makeCancellationToken());
        // A child that fails is still an ok Result. The error side is expected only when no child
        // ran, so callers must look at exitCode themselves.
        QVERIFY(result.isOk());
        QCOMPARE(result.value().exitCode, code);
        QCOMPARE(result.value().stdoutText, QStringLiteral("out\n"));
        QCOMPARE(result.value().stderrText, QStringLiteral("err\n"));
    }

    void argumentsPassUnchanged()
    {
        // Spaces, quotes and shell characters would be split or expanded if a shell took part. The
        // null QString must arrive as an empty argument: the helper prints one line for each, so
        // dropping it would lose a blank line from the expected text.
        const QStringList arguments{QStringLiteral("two words"), QStringLiteral("$HOME;|*"),
                                    QStringLiteral("\"quoted\" 'single'"), QString(), QString::fromUtf8("тест.wav")};
        const auto result = helperRunner().run(QStringList{QStringLiteral("args")} + arguments, nullptr);
        QVERIFY(result.isOk());
        QCOMPARE(result.value().stdoutText, arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    void standardInputIsEmpty()
    {
        // Returns at once with nothing read: the child never waits on a terminal or an open pipe.
        const auto result = helperRunner().run({QStringLiteral("stdin")}, makeCancellationToken());
        QVERIFY(result.isOk());
        // The helper exits with 2 when reading fails, so 0 together with the count "0" means a
        // proper end of input.
        QCOMPARE(result.value().exitCode, 0);
        QCOMPARE(result.value().stdoutText, QStringLiteral("0\n"));
    }

    void preCancelledTokenTerminatesAtOnce()
    {
        auto token = makeCancellationToken();
        token->cancel();
        const auto result =
            helperRunner().run({QStringLiteral("sleep"), m_tempDir->filePath(QStringLiteral("m"))}, token);
        // Cancellation isn't reported as an error: the result is ok and carries 15, the number of
        // SIGTERM.
        QVERIFY(result.isOk());
        QCOMPARE(result.value().exitCode, 15);
    }

    void cancelMidRun()
    {
        auto token = makeCancellationToken();
        const QString marker = m_tempDir->filePath(QStringLiteral("running"));
        BackgroundRun run({QStringLiteral("sleep"), marker}, token);
        QTRY_VERIFY(QFile::exists(marker));
        // Shows that the child was still going before the cancel, so the end seen below is due to
        // the token.
        QVERIFY(!run.isFinished());
        token->cancel();
        // The default wait is five seconds, far less than the helper's minute of sleep, so a run
        // that merely slept to its end can't pass.
        QTRY_VERIFY(run.isFinished());
        QVERIFY(run.result().isOk());
        QCOMPARE(run.result().value().exitCode, 15);
    }

    void oneCancelStopsEveryRunOnTheToken()
    {
        auto token = makeCancellationToken();
        const QString first = m_tempDir->filePath(QStringLiteral("first"));
        const QString second = m_tempDir->filePath(QStringLiteral("second"));
        BackgroundRun runA({QStringLiteral("sleep"), first}, token);
        BackgroundRun runB({QStringLiteral("sleep"), second}, token);
        // Both children must be up before the single cancel, otherwise one of them would only test
        // a token cancelled in advance.
        QTRY_VERIFY(QFile::exists(first) && QFile::exists(second));
        token->cancel();
        QTRY_VERIFY(runA.isFinished() && runB.isFinished());
        QCOMPARE(runA.result().value().exitCode, 15);
        QCOMPARE(runB.result().value().exitCode, 15);
    }

    void largeOutputIsKeptWhole()
    {
        const int megabytes = 6;
        const auto result =
            helperRunner().run({QStringLiteral("flood"), QString::number(megabytes)}, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(result.value().exitCode, 0);
        QCOMPARE(result.value().stdoutText, QStringLiteral("start\nend\n"));
        // 6 * 1024 lines of 1024 bytes make 6291456 characters, one per byte because the text is
        // ASCII. The runner has to drain both pipes while the child runs, since "end" is written
        // only after the whole flood has been taken.
        QCOMPARE(result.value().stderrText.size(), qsizetype(megabytes) * 1024 * 1024);
        QVERIFY(result.value().stderrText.endsWith(QStringLiteral("xxx\n")));
    }

    void invalidUtf8IsReplacedNotDropped()
    {
        // A Latin-1 tag echoed on the error output must not take the rest of the stream with it.
        const auto result = helperRunner().run({QStringLiteral("invalid-utf8")}, makeCancellationToken());
        QVERIFY(result.isOk());
        // The bytes 0xFF and 0xFE can't occur in UTF-8, and each becomes one replacement character
        // while the text around them stays.
        QCOMPARE(result.value().stdoutText, QStringLiteral("bad \uFFFD\uFFFD bytes\n"));
        QCOMPARE(result.value().stderrText, QString::fromUtf8("good текст\n"));
    }

    void childIgnoringTerminateIsKilled()
    {
        auto token = makeCancellationToken();
        const QString marker = m_tempDir->filePath(QStringLiteral("running"));
        BackgroundRun run({QStringLiteral("ignore-term"), marker}, token);
        QTRY_VERIFY(QFile::exists(marker));
        token->cancel();
        // SIGTERM has no effect on this child, so the wait is longer than the default to leave
        // room for the runner to move on to SIGKILL. It stays below the minute after which the
        // helper would exit with 0.
        QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 20000);
        QVERIFY(run.result().isOk());
        QCOMPARE(run.result().value().exitCode, 9);
        // The code 9 alone could also come from a child that returned 9. This flag tells the two
        // apart.
        QVERIFY(run.result().value().endedBySignal);
    }

    void childDiesWithItsParent()
    {
        // The child reads back its own parent-death signal, so the setting can be checked without
        // ending a parent. The expected text is "9", the number of SIGKILL.
        const auto result = helperRunner().run({QStringLiteral("pdeathsig")}, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(result.value().stdoutText, QString::number(SIGKILL) + QLatin1Char('\n'));
        QVERIFY(!result.value().endedBySignal);
    }

private:
    std::unique_ptr<QTemporaryDir> m_tempDir;
};

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestFFmpegRunner)
#include "tst_ffmpegrunner.moc"
