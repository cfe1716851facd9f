#include "controller/ProcessingRun.h"
#include "files/OutputManifest.h"
#include "files/RunRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What a run decides about a job before anything is rendered.
class TestProcessingRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An output the record holds is up to date while its source is as recorded: a run that follows its import
    // takes the source's size and time from the import's folder scan, any other run looks at the source.
    void upToDateDecision_data()
    {
        QTest::addColumn<bool>("stampedAtImport");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<bool>("changedSince");
        QTest::addColumn<bool>("upToDate");

        QTest::newRow("the scan of this run's import") << true << u"as recorded"_s << true << true;
        QTest::newRow("an earlier import's scan is not trusted") << false << u"as recorded"_s << true << false;
        QTest::newRow("the scan found it changed") << true << u"changed"_s << false << false;
        QTest::newRow("given by name, as recorded") << true << u"none"_s << false << true;
        QTest::newRow("given by name, changed") << true << u"none"_s << true << false;
    }

    void upToDateDecision()
    {
        QFETCH(bool, stampedAtImport);
        QFETCH(QString, scanned);
        QFETCH(bool, changedSince);
        QFETCH(bool, upToDate);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(u"in/a.wav"_s);
        const QString root = dir.filePath(u"out"_s);
        QVERIFY(QDir().mkpath(dir.filePath(u"in"_s)) && QDir().mkpath(root));
        QVERIFY(write(source, "source"));
        QVERIFY(write(root + u"/a.wav"_s, "rendered"));
        const SourceStamp recorded = *SourceStamp::of(source);
        const SourceStamp written = *SourceStamp::of(root + u"/a.wav"_s);
        QCOMPARE(OutputManifest::record(root, {{u"a.wav"_s, source, recorded.size, recorded.modifiedNanoseconds,
                                                u"f1"_s, written.size, written.modifiedNanoseconds}}),
                 std::nullopt);
        if (changedSince) {
            QVERIFY(write(source, "a longer source"));
        }

        JobPlanner::Job job;
        job.item = AudioFileItem::make(QUrl::fromLocalFile(source), u"a.wav"_s, SourceAudioFormat::wav);
        job.item.fromFolder = true;
        if (scanned == u"as recorded"_s) {
            job.item.scannedStamp = recorded;
        } else if (scanned == u"changed"_s) {
            job.item.scannedStamp = SourceStamp{recorded.size + 1, recorded.modifiedNanoseconds};
        }
        job.destination = QUrl::fromLocalFile(root + u"/a.wav"_s);
        job.fingerprint = u"f1"_s;
        ProcessingSettings settings;
        settings.skipUpToDate = true;
        settings.outputFolderURL = QUrl::fromLocalFile(root);
        const ProcessingRun run({job}, settings, makeCancellationToken(), std::make_shared<RunRecord>(root, true), {},
                                stampedAtImport);
        const std::optional<ProcessingRun::Output> output = run.upToDate(0);
        QCOMPARE(output.has_value(), upToDate);
        if (upToDate) {
            QCOMPARE(output->result->outputFileName, u"a.wav"_s);
            QVERIFY(output->result->upToDate);
        }
    }

private:
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
};

QTEST_GUILESS_MAIN(TestProcessingRun)
#include "tst_processing_run.moc"
