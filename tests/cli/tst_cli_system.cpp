#include "AudioFixtures.h"
#include "CliFixture.h"

#include "text/L.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// The built tool against its process's limits: signals that stop or were ignored, threads that cannot
// start, an open-file limit below the jobs asked for.
class TestCliSystem : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(installLanguage()); }

    void init() { QVERIFY(reset()); }

    void interruptCancelsAndCleansUp_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl-C") << int(SIGINT);
        QTest::newRow("timeout, systemctl stop") << int(SIGTERM);
        QTest::newRow("terminal closed") << int(SIGHUP);
    }

    void interruptCancelsAndCleansUp()
    {
        QFETCH(int, signal);
        // Long enough to encode that the interrupt lands while a render is running.
        constexpr int fileCount = 4;
        QProcess process;
        QVERIFY(makeNoise(fileCount, 20));
        QVERIFY(startConversion(process));
        QTRY_VERIFY_WITH_TIMEOUT(renderStarted(process), 60000);
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);

        const CliProcess::Run run = CliProcess::finish(process);
        QCOMPARE(run.exitCode, 128 + signal);
        QVERIFY2(partFiles(path(QStringLiteral("out"))).isEmpty(),
                 qPrintable(partFiles(path(QStringLiteral("out"))).join(u' ')));
        QVERIFY(QDir(path(QStringLiteral("out"))).entryList(QDir::Files).size() < fileCount);
        // Cancelled like the cancel button: no summary.
        QVERIFY(!run.out.contains(L::filesProcessed(fileCount)));
        QVERIFY2(run.err.contains(QStringLiteral("Interrupted: rendered ")), qPrintable(run.err));
    }

    // Under nohup (or any parent that ignores a signal) the hang-up stays ignored and the batch ends normally.
    void signalIgnoredAtStartStaysIgnored()
    {
        QProcess process;
        QVERIFY(makeNoise(2, 10));
        process.setChildProcessModifier([] { std::signal(SIGHUP, SIG_IGN); });
        QVERIFY(startConversion(process));
        QTRY_VERIFY_WITH_TIMEOUT(renderStarted(process), 60000);
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGHUP), 0);

        const CliProcess::Run run = CliProcess::finish(process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/noise1.mp3"))));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/noise2.mp3"))));
    }

    // Too little address space for the threads asked for: the run ends and says why, never hangs or aborts.
    void threadsThatCannotStartEndTheRun()
    {
        for (int i = 1; i <= 16; ++i) {
            QVERIFY(tone(QStringLiteral("in/t%1.wav").arg(i), 1.0, -20));
        }
        QProcess process;
        prepare(process);
        process.setChildProcessModifier([] {
            rlimit limit{512L << 20, 512L << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        process.setArguments({QStringLiteral("-j"), QStringLiteral("16"), QStringLiteral("-o"), QStringLiteral("out"),
                              QStringLiteral("in")});
        process.start();
        QVERIFY(process.waitForStarted());
        const CliProcess::Run run = CliProcess::finish(process);
        if (run.exitCode == -1) {
            process.kill();
        }
        QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.err));
        if (run.exitCode == 1) {
            QVERIFY2(run.err.contains(QStringLiteral("Could not start a thread; the run stops.")) ||
                         run.err.contains(QStringLiteral("Out of memory; the run stops.")),
                     qPrintable(run.err));
        }
    }

    void jobsAreCappedToTheOpenFileLimit()
    {
        QVERIFY(tone(QStringLiteral("in.wav"), 1.0, -20));
        QProcess process;
        prepare(process);
        // A hard limit of 200 descriptors leaves room for 8 jobs, far from the 256 asked for.
        process.setChildProcessModifier([] {
            rlimit limit{200, 200};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        process.setArguments({QStringLiteral("-j"), QStringLiteral("256"), QStringLiteral("-o"), QStringLiteral("out"),
                              QStringLiteral("in.wav")});
        process.start();
        QVERIFY(process.waitForStarted());
        const CliProcess::Run run = CliProcess::finish(process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.err.count(QStringLiteral("The open-file limit allows 8 jobs at once, not 256; running 8.")), 1);
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/in.wav"))));
    }

private:
    // `count` stereo noise files of `seconds` each in in/.
    bool makeNoise(int count, int seconds) const
    {
        if (!QDir(root()).mkpath(QStringLiteral("in"))) {
            return false;
        }
        for (int i = 1; i <= count; ++i) {
            if (!AudioFixtures::makeFromLavfi(path(QStringLiteral("in/noise%1.wav").arg(i)),
                                              QStringLiteral("anoisesrc=d=%1:r=48000:a=0.1").arg(seconds),
                                              {QStringLiteral("-ac"), QStringLiteral("2")})) {
                return false;
            }
        }
        return true;
    }

    // in/ converted to MP3 one file at a time, slow enough for a signal to land during a render.
    bool startConversion(QProcess& process) const
    {
        prepare(process);
        process.setArguments({QStringLiteral("--convert-only"), QStringLiteral("-f"), QStringLiteral("mp3"),
                              QStringLiteral("-j"), QStringLiteral("1"), QStringLiteral("-o"), QStringLiteral("out"),
                              QStringLiteral("in")});
        process.start();
        return process.waitForStarted();
    }

    // A render's hidden file is there, or the tool has already ended.
    bool renderStarted(const QProcess& process) const
    {
        return !partFiles(path(QStringLiteral("out"))).isEmpty() || process.state() == QProcess::NotRunning;
    }
};

QTEST_GUILESS_MAIN(TestCliSystem)
#include "tst_cli_system.moc"
