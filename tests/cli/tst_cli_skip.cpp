#include "AudioFixtures.h"
#include "CliProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Skipping what is up to date, alone and with several processes sharing one output root.
class TestCliSkip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(u"home"_s));
    }

    void secondRun_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("secondArguments");
        QTest::addColumn<QStringList>("rendered");
        QTest::addColumn<QStringList>("filesAfter");

        const QStringList same{u"-t"_s, u"-20"_s};
        const QStringList both{u"a.wav"_s, u"b.wav"_s};
        QTest::newRow("identical") << QString() << same << QStringList{} << both;
        // Today's numbered copies wherever the record no longer holds.
        QTest::newRow("target changed") << QString() << QStringList{u"-t"_s, u"-24"_s} << both
                                        << QStringList{u"a 2.wav"_s, u"a.wav"_s, u"b 2.wav"_s, u"b.wav"_s};
        QTest::newRow("source touched") << u"touch in/a.wav"_s << same << QStringList{u"a.wav"_s}
                                        << QStringList{u"a 2.wav"_s, u"a.wav"_s, u"b.wav"_s};
        QTest::newRow("output deleted") << u"delete out/b.wav"_s << same << QStringList{u"b.wav"_s} << both;
    }

    void secondRun()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, secondArguments);
        QFETCH(QStringList, rendered);
        QFETCH(QStringList, filesAfter);
        QVERIFY(tone(u"in/a.wav"_s, -30));
        QVERIFY(tone(u"in/b.wav"_s, -25));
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
            QVERIFY(tone(folder + u"/t"_s + QString::number(task) + u"a.wav"_s, -30));
            QVERIFY(tone(folder + u"/Sub/t"_s + QString::number(task) + u"b.wav"_s, -24));
        }
        std::vector<std::unique_ptr<QProcess>> tasks;
        for (const QString& folder : folders) {
            auto process = std::make_unique<QProcess>();
            CliProcess::prepare(*process, m_dir->path(), path(u"home"_s));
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

        QFile manifest(path(u"out/.sonavel-manifest.json"_s));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QStringList recorded;
        for (const QJsonValue& entry :
             QJsonDocument::fromJson(manifest.readAll()).object().value(u"outputs"_s).toArray()) {
            recorded.append(entry.toObject().value(u"output"_s).toString());
            QVERIFY(entry.toObject().value(u"source"_s).toString().startsWith(m_dir->path()));
        }
        recorded.sort();
        QCOMPARE(recorded, expected);

        const CliProcess::Run fifth = cli(QStringList{u"--skip-existing"_s, u"--json"_s, u"-o"_s, u"out"_s} + folders);
        QVERIFY2(fifth.exitCode == 0, qPrintable(fifth.err));
        QCOMPARE(statuses(fifth.out).values(u"upToDate"_s).size(), 8);
        QVERIFY(fifth.out.contains(u"\"upToDate\":8"_s));
        QCOMPARE(outputs(u"out"_s), expected);
    }

private:
    QString path(const QString& relative) const { return m_dir->filePath(relative); }

    bool tone(const QString& relative, double peak) const
    {
        return QDir().mkpath(QFileInfo(path(relative)).absolutePath()) &&
               AudioFixtures::makeTone(path(relative), 1.0, peak);
    }

    CliProcess::Run cli(const QStringList& arguments) const
    {
        return CliProcess::run(arguments, m_dir->path(), path(u"home"_s));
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

    // Every file below `folder` but the manifest and its lock, relative and sorted.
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

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestCliSkip)
#include "tst_cli_skip.moc"
