#include "AudioFixtures.h"
#include "CliFixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <signal.h>

using namespace Qt::StringLiterals;

// sonavel-cli --watch as a process on a temporary folder, fed while it runs.
class TestCliWatch : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QVERIFY(reset());
        for (const QString& folder : {u"in"_s, u"stage"_s}) {
            QVERIFY(QDir(root()).mkpath(folder));
        }
        m_lines.clear();
    }

    // Runs after each test, also when a check has failed halfway, so that no watching process is
    // left behind. A test that never called startWatch() leaves the pointer null.
    void cleanup()
    {
        if (m_watch && m_watch->state() != QProcess::NotRunning) {
            m_watch->kill();
            m_watch->waitForFinished(10000);
        }
        m_watch.reset();
    }

    // Three files, one written slowly while the watch runs; each rendered once, the slow one after it is done.
    // Removed and added again unchanged, a file is found up to date, not rendered again.
    void rendersWhatSettles()
    {
        // Three different levels, all to be brought to -23 LUFS, so a file copied through
        // unchanged would fail the measurement below.
        QVERIFY(AudioFixtures::makeTone(path(u"stage/a.wav"_s), 1.0, -20));
        QVERIFY(AudioFixtures::makeTone(path(u"stage/b.flac"_s), 1.0, -12));
        QVERIFY(AudioFixtures::makeTone(path(u"stage/slow.wav"_s), 3.0, -15));
        startWatch({u"--json"_s, u"-t"_s, u"-23"_s, u"-o"_s, u"out"_s, u"in"_s});

        QVERIFY(QFile::copy(path(u"stage/a.wav"_s), path(u"in/a.wav"_s)));
        // A folder made after the start is watched too.
        QVERIFY(QDir(path(u"in"_s)).mkpath(u"sub"_s));
        QVERIFY(QFile::copy(path(u"stage/b.flac"_s), path(u"in/sub/b.flac"_s)));

        QFile staged(path(u"stage/slow.wav"_s));
        QVERIFY(staged.open(QIODevice::ReadOnly));
        const QByteArray bytes = staged.readAll();
        QFile slow(path(u"in/slow.wav"_s));
        QVERIFY(slow.open(QIODevice::WriteOnly));
        // Splits the file into at most four pieces: 1000 bytes give pieces of 251, 251, 251 and
        // 247. Adding 1 also keeps the step above zero, without which the loop could not end.
        const qsizetype piece = bytes.size() / 4 + 1;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            QCOMPARE(slow.write(bytes.mid(at, piece)), qMin(piece, bytes.size() - at));
            // Flushing puts each piece on disk before the pause, so the watch really sees a file
            // that grows for several seconds.
            QVERIFY(slow.flush());
            QTest::qWait(1000);
        }
        slow.close();
        // The output must not be older than this moment; an older one would have been rendered
        // from a partial file.
        const QDateTime slowDone = QFileInfo(slow).lastModified();

        QTRY_COMPARE_WITH_TIMEOUT(sources().size(), 3, 90000);
        // Each list must hold exactly one entry, so a file rendered twice, or first reported with
        // another status, fails here.
        QCOMPARE(statusOf(u"a.wav"_s), QStringList{u"done"_s});
        QCOMPARE(statusOf(u"b.flac"_s), QStringList{u"done"_s});
        QCOMPARE(statusOf(u"slow.wav"_s), QStringList{u"done"_s});
        QCOMPARE(outputs(), (QStringList{u"a.wav"_s, u"slow.wav"_s, u"sub/b.flac"_s}));
        QVERIFY(QFileInfo(path(u"out/slow.wav"_s)).lastModified() >= slowDone);
        for (const QString& output : outputs()) {
            const auto measured = AudioFixtures::measure(path(u"out/"_s + output));
            QVERIFY(measured);
            QVERIFY2(qAbs(measured->integratedLUFS + 23.0) < 0.5, qPrintable(output));
        }

        // Moved away and back, it keeps its modification time to the nanosecond.
        QVERIFY(QFile::rename(path(u"in/a.wav"_s), path(u"stage/away.wav"_s)));
        QVERIFY(QFile::rename(path(u"stage/away.wav"_s), path(u"in/a.wav"_s)));
        // The fourth line is the file's return. Its status must be "upToDate", and the unchanged
        // output list shows that no numbered copy was written.
        QTRY_COMPARE_WITH_TIMEOUT(sources().size(), 4, 60000);
        QCOMPARE(statusOf(u"a.wav"_s), (QStringList{u"done"_s, u"upToDate"_s}));
        QCOMPARE(outputs(), (QStringList{u"a.wav"_s, u"slow.wav"_s, u"sub/b.flac"_s}));

        ::kill(static_cast<pid_t>(m_watch->processId()), SIGTERM);
        QVERIFY(m_watch->waitForFinished(30000));
        // 143 is 128 plus 15, the number of SIGTERM, the usual exit code for a program ended by
        // that signal.
        QCOMPARE(m_watch->exitCode(), 143);
    }

    // SIGTERM while a file renders: the render is cancelled, its temporary file removed, exit 143.
    void sigtermMidRender()
    {
        // Long enough that the render is still running when its temporary file is seen.
        QVERIFY(AudioFixtures::makeFromLavfi(path(u"stage/long.wav"_s), u"anoisesrc=d=300:c=pink:r=48000:a=0.1"_s));
        startWatch({u"-f"_s, u"opus"_s, u"-o"_s, u"out"_s, u"in"_s});
        // A rename inside the same temporary folder brings the whole file in at once, so there is
        // no growing file to wait for.
        QVERIFY(QFile::rename(path(u"stage/long.wav"_s), path(u"in/long.wav"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(!temporaryFiles().isEmpty(), 90000);

        ::kill(static_cast<pid_t>(m_watch->processId()), SIGTERM);
        QVERIFY(m_watch->waitForFinished(30000));
        // The program has to catch the signal, tidy up and exit by itself. Dying from the signal
        // directly would be reported as a crash exit.
        QCOMPARE(m_watch->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_watch->exitCode(), 143);
        QCOMPARE(temporaryFiles(), QStringList{});
        QCOMPARE(outputs(), QStringList{});
    }

    void refusesWhatIsNotAFolder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << u"C.UTF-8"_s << u"--watch watches folders: “in/a.wav” is not a folder."_s;
        QTest::newRow("ru") << u"ru_RU.UTF-8"_s << u"--watch наблюдает за папками: «in/a.wav» — не папка."_s;
    }

    void refusesWhatIsNotAFolder()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        QVERIFY(AudioFixtures::makeTone(path(u"in/a.wav"_s), 1.0, -20));
        QProcess process;
        prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(u"LANG"_s, language);
        environment.insert(u"LC_ALL"_s, language);
        process.setProcessEnvironment(environment);
        process.setArguments({u"--watch"_s, u"-o"_s, u"out"_s, u"in/a.wav"_s});
        process.start();
        const CliProcess::Run run = CliProcess::finish(process);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(path(u"out"_s)));
    }

private:
    void startWatch(const QStringList& arguments)
    {
        m_watch = std::make_unique<QProcess>();
        prepare(*m_watch);
        m_watch->setArguments(QStringList{u"--watch"_s} + arguments);
        connect(m_watch.get(), &QProcess::readyReadStandardOutput, this, [this] {
            m_output += m_watch->readAllStandardOutput();
            for (qsizetype end = m_output.indexOf('\n'); end >= 0; end = m_output.indexOf('\n')) {
                m_lines.append(QString::fromUtf8(m_output.left(end)));
                m_output.remove(0, end + 1);
            }
        });
        m_watch->start();
        QVERIFY(m_watch->waitForStarted());
        // Its first line says the watch is set up.
        m_watch->setReadChannel(QProcess::StandardError);
        QTRY_VERIFY_WITH_TIMEOUT(m_watch->canReadLine(), 30000);
        QVERIFY(QString::fromUtf8(m_watch->readLine()).startsWith(u"Watching"_s));
        m_watch->setReadChannel(QProcess::StandardOutput);
    }

    // The file names of the JSON objects so far, in order.
    QStringList sources() const
    {
        QStringList names;
        for (const QString& line : m_lines) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.contains(u"source"_s)) {
                names.append(QFileInfo(object.value(u"source"_s).toString()).fileName());
            }
        }
        return names;
    }

    // One entry for each line about this file, in order of arrival, so a file handled twice shows
    // both results. Folders are ignored in the comparison.
    QStringList statusOf(const QString& name) const
    {
        QStringList statuses;
        for (const QString& line : m_lines) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (QFileInfo(object.value(u"source"_s).toString()).fileName() == name) {
                statuses.append(object.value(u"status"_s).toString());
            }
        }
        return statuses;
    }

    // What the output folder holds but the manifest and hidden files, relative and sorted.
    QStringList outputs() const { return filesIn(u"out"_s, false); }
    QStringList temporaryFiles() const { return filesIn(u"out"_s, true); }

    // Lists either the temporary files or the outputs, at any depth. A folder that does not exist
    // yet gives an empty list, so this can be polled before the program has created it.
    QStringList filesIn(const QString& folder, bool temporary) const
    {
        QStringList files;
        const QDir root(path(folder));
        for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = root.relativeFilePath(it.next());
            const bool isTemporary = QFileInfo(file).fileName().startsWith(u".svpart-"_s);
            // The run record's hidden files and folders are not outputs.
            const bool hidden = file.startsWith(u'.') || file.contains(u"/."_s);
            // ".svpart-x" counts only as temporary, "sub/b.flac" only as an output, and another
            // hidden file as neither. The hidden test is left out for temporary files because
            // their own names start with a dot.
            if (isTemporary == temporary && (temporary || !hidden)) {
                files.append(file);
            }
        }
        files.sort();
        return files;
    }

    std::unique_ptr<QProcess> m_watch;
    // What has arrived after the last complete line.
    QByteArray m_output;
    QStringList m_lines;
};

QTEST_GUILESS_MAIN(TestCliWatch)
#include "tst_cli_watch.moc"
