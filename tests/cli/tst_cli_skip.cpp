#include "AudioFixtures.h"
#include "CliFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Skipping what is up to date, alone and with several processes sharing one output root.
class TestCliSkip : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { QVERIFY(reset()); }

    void secondRun_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("secondArguments");
        QTest::addColumn<QStringList>("rendered");
        QTest::addColumn<QStringList>("filesAfter");

        const QStringList same{u"-t"_s, u"-20"_s};
        const QStringList both{u"a.wav"_s, u"b.wav"_s};
        QTest::newRow("identical") << QString() << same << QStringList{} << both;
        // A stale output the record holds, still as written, is replaced: no numbered copy is left behind.
        QTest::newRow("target changed") << QString() << QStringList{u"-t"_s, u"-24"_s} << both << both;
        QTest::newRow("source touched") << u"touch in/a.wav"_s << same << QStringList{u"a.wav"_s} << both;
        QTest::newRow("output deleted") << u"delete out/b.wav"_s << same << QStringList{u"b.wav"_s} << both;
        // Decided from the record and the source's size and time alone: a source garbled behind them is not read.
        QTest::newRow("source unread") << u"garble in/a.wav"_s << same << QStringList{} << both;
    }

    void secondRun()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, secondArguments);
        QFETCH(QStringList, rendered);
        QFETCH(QStringList, filesAfter);
        QVERIFY(tone(u"in/a.wav"_s, 1.0, -30));
        QVERIFY(tone(u"in/b.wav"_s, 1.0, -25));
        const QStringList common{u"--skip-existing"_s, u"--json"_s, u"-o"_s, u"out"_s, u"in"_s};

        const CliProcess::Run first = cli(QStringList{u"-t"_s, u"-20"_s} + common);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QCOMPARE(statuses(first.out).values(u"done"_s).size(), 2);
        if (change.startsWith(u"touch "_s)) {
            QFile source(path(change.mid(6)));
            QVERIFY(source.open(QIODevice::ReadWrite));
            QVERIFY(source.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        } else if (change.startsWith(u"delete "_s)) {
            QVERIFY(QFile::remove(path(change.mid(7))));
        } else if (change.startsWith(u"garble "_s)) {
            // Same size, and the time put back to the nanosecond.
            const QByteArray name = QFile::encodeName(path(change.mid(7)));
            struct stat before {};
            QCOMPARE(::stat(name.constData(), &before), 0);
            QFile source(QString::fromLocal8Bit(name));
            QVERIFY(source.open(QIODevice::ReadWrite));
            QVERIFY(source.write(QByteArray(int(source.size()), 'x')) > 0);
            source.close();
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        }

        const CliProcess::Run second = cli(secondArguments + common);
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        const QMultiHash<QString, QString> byStatus = statuses(second.out);
        QStringList done = byStatus.values(u"done"_s);
        done.sort();
        QCOMPARE(done, rendered);
        QCOMPARE(byStatus.values(u"upToDate"_s).size(), 2 - rendered.size());
        QCOMPARE(outputs(u"out"_s), filesAfter);
        if (rendered.size() < 2) {
            QVERIFY2(second.err.contains(QString::number(2 - rendered.size()) + u" up to date"_s),
                     qPrintable(second.err));
        }
        // A third identical run finds everything up to date, the new renders included.
        const CliProcess::Run third = cli(secondArguments + common);
        QCOMPARE(statuses(third.out).values(u"upToDate"_s).size(), 2);
        QCOMPARE(outputs(u"out"_s), filesAfter);
    }

    void fourProcessesShareOneRoot()
    {
        QStringList folders;
        for (int task = 1; task <= 4; ++task) {
            const QString folder = u"in/F"_s + QString::number(task);
            folders.append(folder);
            QVERIFY(tone(folder + u"/t"_s + QString::number(task) + u"a.wav"_s, 1.0, -30));
            QVERIFY(tone(folder + u"/Sub/t"_s + QString::number(task) + u"b.wav"_s, 1.0, -24));
        }
        std::vector<std::unique_ptr<QProcess>> tasks;
        for (const QString& folder : folders) {
            auto process = std::make_unique<QProcess>();
            prepare(*process);
            process->setArguments({u"--skip-existing"_s, u"-o"_s, u"out"_s, folder});
            process->start();
            QVERIFY(process->waitForStarted());
            tasks.push_back(std::move(process));
        }
        for (auto& process : tasks) {
            const CliProcess::Run run = CliProcess::finish(*process);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        const QStringList expected{u"Sub/t1b.wav"_s, u"Sub/t2b.wav"_s, u"Sub/t3b.wav"_s, u"Sub/t4b.wav"_s,
                                   u"t1a.wav"_s,     u"t2a.wav"_s,     u"t3a.wav"_s,     u"t4a.wav"_s};
        QCOMPARE(outputs(u"out"_s), expected);

        QStringList recorded;
        for (const QJsonObject& entry : recordedEntries(u"out"_s)) {
            recorded.append(entry.value(u"output"_s).toString());
            QVERIFY(entry.value(u"source"_s).toString().startsWith(root()));
        }
        recorded.sort();
        QCOMPARE(recorded, expected);

        const CliProcess::Run fifth = cli(QStringList{u"--skip-existing"_s, u"--json"_s, u"-o"_s, u"out"_s} + folders);
        QVERIFY2(fifth.exitCode == 0, qPrintable(fifth.err));
        QCOMPARE(statuses(fifth.out).values(u"upToDate"_s).size(), 8);
        QVERIFY(fifth.out.contains(u"\"upToDate\":8"_s));
        QCOMPARE(outputs(u"out"_s), expected);
    }

    // Every output is recorded as it is placed: a re-run after kill -9 renders only what was not finished.
    void hardKillThenRerun()
    {
        constexpr int fileCount = 8;
        for (int i = 1; i <= fileCount; ++i) {
            QVERIFY(tone(u"in/t"_s + QString::number(i) + u".wav"_s, 5.0, -30));
        }
        // Temporary files of a process that is gone, and of one that still runs (this test).
        QVERIFY(QDir().mkpath(path(u"out"_s)));
        const QString host = hostTag();
        const QString dead = u"out/.svpart-"_s + host + u"-5000001-0123456789AB-t1.wav"_s;
        const QString live = u"out/.svpart-"_s + host + u'-' + QString::number(::getpid()) + u"-0123456789AB-t2.wav"_s;
        QVERIFY(touch(dead) && touch(live));

        QProcess process;
        prepare(process);
        process.setArguments({u"--skip-existing"_s, u"-j"_s, u"1"_s, u"-o"_s, u"out"_s, u"in"_s});
        process.start();
        QVERIFY(process.waitForStarted());
        // The stale one goes at the start; the live process's stays.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(path(dead)) || process.state() == QProcess::NotRunning, 60000);
        QVERIFY(!QFileInfo::exists(path(dead)));
        QVERIFY(QFileInfo::exists(path(live)));
        QTRY_VERIFY_WITH_TIMEOUT(audioOutputs().size() >= 3 || process.state() == QProcess::NotRunning, 60000);
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
        QVERIFY(process.waitForFinished(30000));
        const QStringList placed = audioOutputs();
        QVERIFY(placed.size() >= 3);
        QCOMPARE(recordedEntries(u"out"_s).size(), placed.size());

        const CliProcess::Run again = cli({u"--skip-existing"_s, u"--json"_s, u"-o"_s, u"out"_s, u"in"_s});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(statuses(again.out).values(u"upToDate"_s).size(), placed.size());
        QCOMPARE(audioOutputs().size(), fileCount);
        QVERIFY2(audioOutputs().filter(u" 2.wav"_s).isEmpty(), qPrintable(audioOutputs().join(u' ')));
        // What the killed process was rendering is gone too, and this test's own part file is still there.
        QCOMPARE(outputs(u"out"_s).filter(u".svpart"_s), QStringList{QFileInfo(live).fileName()});
    }

    void damagedRecord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("skipping");
        const QStringList kinds{u"truncated"_s, u"empty"_s, u"folder"_s, u"dangling link"_s};
        for (const QString& kind : kinds) {
            QTest::addRow("%s, --skip-existing", qPrintable(kind)) << kind << true;
            QTest::addRow("%s, without", qPrintable(kind)) << kind << false;
        }
        QTest::newRow("truncated, --skip-existing, Russian") << u"truncated"_s << true;
    }
    void damagedRecord()
    {
        QFETCH(QString, kind);
        QFETCH(bool, skipping);
        const bool russian = QByteArray(QTest::currentDataTag()).endsWith("Russian");
        QVERIFY(tone(u"in/a.wav"_s, 1.0, -30));
        QVERIFY(QDir().mkpath(path(u"out"_s)));
        const QString snapshot = path(u"out/.sonavel-manifest.json"_s);
        const QByteArray bytes = kind == u"empty"_s ? QByteArray() : QByteArray("{\"version\": 1, \"outputs\": [ {");
        if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(snapshot));
        } else if (kind == u"dangling link"_s) {
            QVERIFY(QFile::link(path(u"nowhere.json"_s), snapshot));
        } else {
            QVERIFY(write(u"out/.sonavel-manifest.json"_s, bytes));
        }
        QStringList arguments{u"-o"_s, u"out"_s, u"in"_s};
        if (skipping) {
            arguments.prepend(u"--skip-existing"_s);
        }
        if (russian) {
            arguments = QStringList{u"--language"_s, u"ru"_s} + arguments;
        }
        const CliProcess::Run run = cli(arguments);
        if (skipping) {
            // Nothing is guessed from a record that cannot be read: the run stops before any work.
            QCOMPARE(run.exitCode, 2);
            const QString expected = russian ? u"Журнал обработки out/.sonavel-manifest.json не читается: "_s
                                             : u"The run record out/.sonavel-manifest.json cannot be read: "_s;
            QVERIFY2(run.err.contains(expected), qPrintable(run.err));
            QVERIFY2(run.err.contains(russian ? u"; уберите его, чтобы начать заново"_s
                                              : u"; move it away to start afresh"_s),
                     qPrintable(run.err));
            QCOMPARE(audioOutputs(), QStringList{});
            const QFileInfo kept(snapshot);
            QVERIFY(kept.isSymLink() || kept.exists());
            return;
        }
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(audioOutputs(), QStringList{u"a.wav"_s});
        // Kept beside the new record, never written over.
        const QFileInfo aside(path(u"out/.sonavel-manifest.damaged-1.json"_s));
        QVERIFY(aside.exists() || aside.isSymLink());
        if (kind == u"truncated"_s || kind == u"empty"_s) {
            QFile file(aside.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
        // The new record holds: a run that skips finds the file up to date.
        const CliProcess::Run second = cli({u"--skip-existing"_s, u"--json"_s, u"-o"_s, u"out"_s, u"in"_s});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QCOMPARE(statuses(second.out).values(u"upToDate"_s).size(), 1);
        QCOMPARE(audioOutputs(), QStringList{u"a.wav"_s});
    }

    void unwritableRecordIsReported()
    {
        QVERIFY(tone(u"in/a.wav"_s, 1.0, -30));
        // A regular file where the journal folder goes: no process can write a journal under it, root neither.
        QVERIFY(QDir().mkpath(path(u"out"_s)));
        QVERIFY(write(u"out/.sonavel-manifest.d"_s, "in the way"));
        const CliProcess::Run run = cli({u"-o"_s, u"out"_s, u"in"_s});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"The run record could not be written: "_s), qPrintable(run.err));
        QCOMPARE(audioOutputs(), QStringList{u"a.wav"_s});
    }

    // Overlapping runs on one output folder: each output is claimed before it is rendered, and written once.
    void overlappingRunsWriteEachOutputOnce()
    {
        constexpr int fileCount = 6;
        constexpr int processCount = 6;
        for (int i = 1; i <= fileCount; ++i) {
            QVERIFY(tone(u"in/t"_s + QString::number(i) + u".wav"_s, 1.0, -30));
        }
        std::vector<std::unique_ptr<QProcess>> tasks;
        for (int task = 0; task < processCount; ++task) {
            auto process = std::make_unique<QProcess>();
            prepare(*process);
            process->setArguments({u"--skip-existing"_s, u"--json"_s, u"-j"_s, u"2"_s, u"-o"_s, u"out"_s, u"in"_s});
            process->start();
            QVERIFY(process->waitForStarted());
            tasks.push_back(std::move(process));
        }
        qsizetype done = 0;
        for (auto& process : tasks) {
            const CliProcess::Run run = CliProcess::finish(*process);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            const QMultiHash<QString, QString> byStatus = statuses(run.out);
            done += byStatus.values(u"done"_s).size();
            QCOMPARE(byStatus.size(), fileCount);
            for (const QString& status : byStatus.keys()) {
                QVERIFY2(status == u"done"_s || status == u"upToDate"_s || status == u"renderedElsewhere"_s,
                         qPrintable(status));
            }
        }
        QCOMPARE(done, fileCount);
        QCOMPARE(audioOutputs().size(), fileCount);
        QCOMPARE(recordedEntries(u"out"_s).size(), fileCount);
        QCOMPARE(QDir(path(u"out/.sonavel-manifest.d"_s)).entryList({u"*.claim"_s}, QDir::Files), QStringList{});
    }

    // The lock guards compaction only, and nothing waits for it: a run ends, or is interrupted, while it is held.
    void heldLockNeverHangs_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("to the end") << 0;
        QTest::newRow("Ctrl-C") << int(SIGINT);
        QTest::newRow("terminated") << int(SIGTERM);
    }
    void heldLockNeverHangs()
    {
        QFETCH(int, signal);
        QVERIFY(tone(u"in/a.wav"_s, signal == 0 ? 1.0 : 20.0, -30));
        QVERIFY(tone(u"in/b.wav"_s, signal == 0 ? 1.0 : 20.0, -30));
        QVERIFY(QDir().mkpath(path(u"out/.sonavel-manifest.d"_s)));
        // Journals of finished processes, enough that the run tries to compact them.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(write(u"out/.sonavel-manifest.d/"_s + hostTag() + u"-500000"_s + QString::number(i) +
                              u"-00000000.jsonl"_s,
                          QByteArray()));
        }
        const int held = ::open(QFile::encodeName(path(u"out/.sonavel-manifest.json.lock"_s)).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);

        QProcess process;
        prepare(process);
        process.setArguments({u"--skip-existing"_s, u"-j"_s, u"1"_s, u"-f"_s, u"mp3"_s, u"-o"_s, u"out"_s, u"in"_s});
        process.start();
        QVERIFY(process.waitForStarted());
        if (signal != 0) {
            QTRY_VERIFY_WITH_TIMEOUT(
                !outputs(u"out"_s).filter(u".svpart"_s).isEmpty() || process.state() == QProcess::NotRunning, 60000);
            QCOMPARE(process.state(), QProcess::Running);
            QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        }
        const CliProcess::Run run = CliProcess::finish(process);
        ::close(held);
        QCOMPARE(run.exitCode, signal == 0 ? 0 : 128 + signal);
        if (signal == 0) {
            QCOMPARE(audioOutputs(), (QStringList{u"a.mp3"_s, u"b.mp3"_s}));
            QCOMPARE(recordedEntries(u"out"_s).size(), 2);
        }
    }

private:
    bool write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    bool touch(const QString& relative) const { return write(relative, "part"); }

    // The host as the tool writes it into names: letters, digits and dots.
    static QString hostTag()
    {
        QString name;
        for (const QChar c : QSysInfo::machineHostName()) {
            name += c.isLetterOrNumber() && c.unicode() < 128 ? c : (c == u'.' ? c : u'_');
        }
        return name.left(32).isEmpty() ? u"host"_s : name.left(32);
    }

    // The placed audio files below out/, relative and sorted.
    QStringList audioOutputs() const
    {
        QStringList files;
        for (const QString& file : outputs(u"out"_s)) {
            if (!QFileInfo(file).fileName().startsWith(u'.')) {
                files.append(file);
            }
        }
        return files;
    }

    // The union of the record's snapshot and every journal line, read as any reader would.
    QList<QJsonObject> recordedEntries(const QString& folder) const
    {
        QHash<QString, QJsonObject> byOutput;
        QFile snapshot(path(folder + u"/.sonavel-manifest.json"_s));
        if (snapshot.open(QIODevice::ReadOnly)) {
            for (const QJsonValue& entry :
                 QJsonDocument::fromJson(snapshot.readAll()).object().value(u"outputs"_s).toArray()) {
                byOutput.insert(entry.toObject().value(u"output"_s).toString(), entry.toObject());
            }
        }
        const QDir journals(path(folder + u"/.sonavel-manifest.d"_s));
        for (const QString& name : journals.entryList({u"*.jsonl"_s}, QDir::Files)) {
            QFile journal(journals.filePath(name));
            if (!journal.open(QIODevice::ReadOnly)) {
                continue;
            }
            for (const QByteArray& line : journal.readAll().split('\n')) {
                const QJsonObject entry = QJsonDocument::fromJson(line).object();
                if (entry.contains(u"output"_s)) {
                    byOutput.insert(entry.value(u"output"_s).toString(), entry);
                }
            }
        }
        return byOutput.values();
    }

    // File names of the JSON lines by status.
    static QMultiHash<QString, QString> statuses(const QString& out)
    {
        QMultiHash<QString, QString> byStatus;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.contains(u"source"_s)) {
                byStatus.insert(object.value(u"status"_s).toString(),
                                QFileInfo(object.value(u"source"_s).toString()).fileName());
            }
        }
        return byStatus;
    }

    // Every file below `folder` but the record's own, relative and sorted.
    QStringList outputs(const QString& folder) const
    {
        QStringList files;
        const QDir root(path(folder));
        for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = root.relativeFilePath(it.next());
            if (!file.startsWith(u".sonavel-manifest"_s)) {
                files.append(file);
            }
        }
        files.sort();
        return files;
    }
};

QTEST_GUILESS_MAIN(TestCliSkip)
#include "tst_cli_skip.moc"
