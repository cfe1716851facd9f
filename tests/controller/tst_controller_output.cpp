#include "ControllerFixture.h"

#include "text/LanguageManager.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestControllerOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installTestLanguage(m_dir);
    }

    void chooseOutputFolder()
    {
        ControllerFixture f;
        f.paths->warning = u"overlap"_qs;
        f.window->chooseOutputFolder(); // cancelled
        QCOMPARE(f.model->settings().outputFolderURL, std::nullopt);
        QCOMPARE(f.model->outputWarning(), std::nullopt);
        QCOMPARE(f.bookmarks->stored, std::nullopt);

        const QUrl folder = QUrl::fromLocalFile(u"/music/out"_qs);
        f.panels->destination = folder;
        f.window->chooseOutputFolder();
        QCOMPARE(f.model->settings().outputFolderURL, std::optional(folder));
        QCOMPARE(f.bookmarks->stored, std::optional(folder));
        QCOMPARE(f.model->outputWarning(), std::optional(u"overlap"_qs));

        // Cancelling later keeps the folder and its warning.
        f.panels->destination.reset();
        f.window->chooseOutputFolder();
        QCOMPARE(f.model->settings().outputFolderURL, std::optional(folder));
        QCOMPARE(f.model->outputWarning(), std::optional(u"overlap"_qs));
    }

    void setOutputFolderActsLikeThePanel()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs}));
        f.paths->warning = u"overlap"_qs;
        // Attached after the import, so it counts changes from the two folder calls alone. The web
        // address has to be refused without a signal, which leaves one for the local folder.
        QSignalSpy warnings(f.model.get(), &BatchController::outputWarningChanged);

        f.model->setOutputFolder(QUrl(u"https://example.org/out"_qs));
        QCOMPARE(f.model->settings().outputFolderURL, std::nullopt);

        const QUrl folder = QUrl::fromLocalFile(u"/music/out"_qs);
        f.model->setOutputFolder(folder);
        QCOMPARE(f.model->settings().outputFolderURL, std::optional(folder));
        QCOMPARE(f.bookmarks->stored, std::optional(folder));
        QCOMPARE(f.model->outputWarning(), std::optional(u"overlap"_qs));
        QCOMPARE(warnings.count(), 1);
        QCOMPARE(f.panels->calls, QStringList{});
    }

    void warningFollowsQueueChanges()
    {
        ControllerFixture f;
        f.panels->destination = QUrl::fromLocalFile(u"/src"_qs);
        f.window->chooseOutputFolder();
        const int afterChoose = f.paths->warningCalls;

        f.paths->warning = u"overlap"_qs;
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs, u"b.wav"_qs}));
        QCOMPARE(f.model->outputWarning(), std::optional(u"overlap"_qs));
        f.paths->warning.reset();
        f.model->removeItem(f.idOf(u"a.wav"_qs));
        QCOMPARE(f.model->outputWarning(), std::nullopt);
        f.paths->warning = u"not writable"_qs;
        f.model->clearQueue();
        QCOMPARE(f.model->outputWarning(), std::optional(u"not writable"_qs));
        QCOMPARE(f.paths->warningCalls, afterChoose + 3);
    }

    void restoreOutputFolder()
    {
        ControllerFixture f;
        f.model->restoreOutputFolder(); // nothing stored
        QCOMPARE(f.model->settings().outputFolderURL, std::nullopt);

        const QUrl stored = QUrl::fromLocalFile(u"/stored"_qs);
        f.bookmarks->stored = stored;
        f.paths->warning = u"not writable"_qs;
        f.model->restoreOutputFolder();
        QCOMPARE(f.model->settings().outputFolderURL, std::optional(stored));
        // A remembered folder is checked only when the queue or the folder changes.
        QCOMPARE(f.model->outputWarning(), std::nullopt);

        // With a folder already set, a second restore must not read the store again, so the count
        // stays where it is.
        const int reads = f.bookmarks->restoreCalls;
        f.model->restoreOutputFolder();
        QCOMPARE(f.bookmarks->restoreCalls, reads);
    }

    void exportWithoutResultsShowsNoPanel()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs}));
        f.window->exportReport();
        QVERIFY(!f.panels->calls.contains(u"save:Sonavel Report.csv:csv"_qs));
    }

    void exportWritesRenderedFilesInQueueOrder()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        runBatch(f, {u"a.wav"_qs, u"b.wav"_qs, u"c.wav"_qs});

        f.window->exportReport(); // cancelled panel: nothing happens
        // The panel opens in the output folder.
        QCOMPARE(f.panels->calls.last(),
                 u"save:"_qs + f.model->settings().outputFolderURL->toLocalFile() + u"/Sonavel Report.csv:csv"_qs);
        QVERIFY(f.csv->lastResults.isEmpty());

        const QString path = m_dir.filePath(u"report.csv"_qs);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200, 'x'));
        old.close();
        f.panels->saveTarget = QUrl::fromLocalFile(path);
        f.window->exportReport();
        QStringList sources;
        for (const ProcessingResult& result : f.csv->lastResults) {
            sources.append(result.sourceFileName);
        }
        QCOMPARE(sources, (QStringList{u"a.wav"_qs, u"c.wav"_qs})); // b failed: not in the report
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("a.wav\r\nc.wav\r\n"));
        QCOMPARE(f.model->reportError(), std::nullopt);
    }

    void exportFailureSetsReportError_data()
    {
        QTest::addColumn<QString>("target");
        // On Linux this device can be opened, but writing to it fails for lack of space, so the
        // error arises after a successful open.
        QTest::newRow("device full") << u"/dev/full"_qs;
        // FILE is replaced by the path of a regular file, so the report's parent is not a
        // directory and the file cannot be created.
        QTest::newRow("under a regular file") << u"FILE/report.csv"_qs;
    }

    void exportFailureSetsReportError()
    {
        QFETCH(QString, target);
        const QString blocker = m_dir.filePath(u"blocker"_qs);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        target.replace(u"FILE"_qs, blocker);

        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        runBatch(f, {u"a.wav"_qs});
        f.panels->saveTarget = QUrl::fromLocalFile(target);
        f.window->exportReport();
        QVERIFY(f.model->reportError().has_value());
        QVERIFY2(f.model->reportError()->startsWith(u"Could not save the report: "_qs),
                 qPrintable(*f.model->reportError()));
        QVERIFY(f.model->reportError()->size() > 27);

        // The same failure again is still announced, though the stored text stays the same.
        QSignalSpy failures(f.model.get(), &BatchController::reportExportFailed);
        f.window->exportReport();
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.first().first().toString(), *f.model->reportError());

        // A later successful export leaves the error in place.
        const auto error = f.model->reportError();
        f.panels->saveTarget = QUrl::fromLocalFile(m_dir.filePath(u"ok.csv"_qs));
        f.window->exportReport();
        QCOMPARE(f.model->reportError(), error);
    }

private:
    // Processes the named files; the second of three fails.
    static void runBatch(ControllerFixture& f, const QStringList& files)
    {
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls(files));
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->process();
        for (int i = 0; i < files.size(); ++i) {
            f.processor->gate.release(files.at(i),
                                      i == 1 ? GatedProcessor::Answer(JobError(JobError::writeFailed(u"disk"_qs)))
                                             : GatedProcessor::success());
        }
        QTRY_COMPARE(f.support->shown, 1);
        f.support->close();
    }

    // Holds the report files and the blocker; the audio paths under /src and /out are just names
    // given to the fakes.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestControllerOutput)
#include "tst_controller_output.moc"
