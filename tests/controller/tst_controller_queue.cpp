#include "ControllerFixture.h"

#include "text/L.h"
#include "text/LanguageManager.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestControllerQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the data functions, so the language is in place when
    // importNotice_data builds its expected texts with L. If it fails, the tests are not run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installTestLanguage(m_dir);
    }

    void importNotice_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");

        // Separates the parts of a notice. A count of zero gets no part and no separator, as the
        // later rows show.
        const QString dot = QStringLiteral(" \u00B7 ");
        // a.wav gives 1 added, the two dup names give 2 already queued, and the three bad names
        // give 3 unsupported. The names are mixed on purpose: the order of the parts is fixed and
        // does not follow the input.
        QTest::newRow("all three counts, in order")
            << QStringList{u"a.wav"_qs, u"dup1.wav"_qs, u"bad1.flac"_qs, u"dup2.wav"_qs, u"bad2.txt"_qs, u"bad3"_qs}
            << L::added(1) + dot + L::alreadyInQueue(2) + dot + L::unsupportedIgnored(3);
        QTest::newRow("only duplicates") << QStringList{u"dup1.wav"_qs, u"dup2.wav"_qs} << L::alreadyInQueue(2);
        QTest::newRow("only new files") << QStringList{u"a.wav"_qs, u"b.wav"_qs} << L::added(2);
        QTest::newRow("new and unsupported")
            << QStringList{u"a.wav"_qs, u"bad.doc"_qs} << L::added(1) + dot + L::unsupportedIgnored(1);
    }

    void importNotice()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls(names));
        QCOMPARE(f.model->importNotice(), std::optional<QString>(expected));
    }

    void emptyDropKeepsNoticeAndEmptyResultClearsIt()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs}));
        // auto takes a copy, so the comparison below is with the old notice even if the model
        // changes its own.
        const auto notice = f.model->importNotice();
        QVERIFY(notice.has_value());

        // An empty list is no import at all, so the notice of the previous one stays.
        f.model->importURLs({});
        QCOMPARE(f.model->importNotice(), notice);

        // A folder without any supported file adds and counts nothing.
        f.model->importURLs({QUrl::fromLocalFile(u"/src/"_qs)});
        QCOMPARE(f.model->importNotice(), std::nullopt);
        QCOMPARE(f.model->queue().size(), 1);
    }

    void panelsFeedTheImport()
    {
        ControllerFixture f;
        f.window->selectFiles();
        QCOMPARE(f.panels->lastExtensions,
                 (QStringList{u"wav"_qs, u"aiff"_qs, u"aif"_qs, u"mp3"_qs, u"m4a"_qs, u"caf"_qs, u"flac"_qs, u"opus"_qs,
                              u"ogg"_qs, u"oga"_qs, u"wv"_qs, u"aac"_qs, u"wma"_qs, u"mp4"_qs, u"mov"_qs, u"mkv"_qs,
                              u"webm"_qs, u"m4v"_qs}));
        QVERIFY(f.model->queue().isEmpty());
        QCOMPARE(f.model->importNotice(), std::nullopt);

        f.panels->folders = ControllerFixture::urls({u"x.wav"_qs});
        f.window->selectFolder();
        QCOMPARE(f.model->queue().size(), 1);
        QCOMPARE(f.panels->calls, (QStringList{u"files"_qs, u"folders"_qs}));
    }

    void derivedValues()
    {
        ControllerFixture f;
        QCOMPARE(f.window->processButtonTitle(), u"Process Files"_qs);
        QVERIFY(!f.window->canProcess());
        QVERIFY(!f.window->allSelected());
        QCOMPARE(f.model->folderCount(), 0);

        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs, u"b.wav"_qs}));
        f.model->importURLs(ControllerFixture::urls({u"kick.wav"_qs, u"snare.wav"_qs}, u"Snare"_qs));
        f.model->importURLs(ControllerFixture::urls({u"hat.wav"_qs}, u"Hats/Open"_qs));
        QCOMPARE(f.model->folderCount(), 2);
        QCOMPARE(f.window->processButtonTitle(), L::processFiles(5));
        QCOMPARE(f.window->effectiveTargetIDs().size(), 5);
        QVERIFY(!f.window->canProcess());

        f.setOutputFolder();
        QVERIFY(f.window->canProcess());

        // A flat folder's files, found in it: one folder more, not "individual files".
        f.importer->decorate = [](AudioFileItem& item, int) { item.fromFolder = true; };
        f.model->importURLs(
            {QUrl::fromLocalFile(u"/music/Flat Album/01.wav"_qs), QUrl::fromLocalFile(u"/music/Flat Album/02.wav"_qs)});
        f.importer->decorate = {};
        QCOMPARE(f.model->folderCount(), 3);
        f.model->removeItem(f.idOf(u"01.wav"_qs));
        f.model->removeItem(f.idOf(u"02.wav"_qs));

        f.window->toggleSelection(f.idOf(u"b.wav"_qs));
        f.window->toggleSelection(f.idOf(u"hat.wav"_qs));
        QCOMPARE(f.window->processButtonTitle(), L::processSelected(2));
        QCOMPARE(f.window->effectiveTargetIDs(), (QList<QUuid>{f.idOf(u"b.wav"_qs), f.idOf(u"hat.wav"_qs)}));
        QVERIFY(!f.window->allSelected());
        QVERIFY(f.window->hasUnanalyzedFiles());
    }

    void selectionAndRemoval()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs, u"b.wav"_qs, u"c.wav"_qs, u"d.wav"_qs}));
        const QUuid a = f.idOf(u"a.wav"_qs), b = f.idOf(u"b.wav"_qs), c = f.idOf(u"c.wav"_qs);

        f.window->toggleSelection(a);
        f.window->toggleSelectAll(); // partly selected: selects all
        QVERIFY(f.window->allSelected());
        f.window->toggleSelectAll();
        QVERIFY(f.window->selectedIDs().isEmpty());

        // A range is added in one change; an id not in the queue is ignored.
        QSignalSpy selectionChanges(f.window.get(), &WindowModel::selectedIDsChanged);
        f.window->selectItems({a, b, QUuid::createUuid()});
        QCOMPARE(selectionChanges.count(), 1);
        QCOMPARE(f.window->selectedIDs(), (QSet<QUuid>{a, b}));
        f.window->selectItems({a});
        QCOMPARE(selectionChanges.count(), 1);
        f.window->toggleSelection(a);
        f.window->toggleSelection(b);

        f.window->toggleSelection(b);
        f.window->toggleSelection(c);
        f.window->toggleSelection(c); // twice: off again
        QCOMPARE(f.window->selectedIDs(), QSet<QUuid>{b});

        QSignalSpy removed(f.model.get(), &BatchController::queueItemsRemoved);
        QSignalSpy reset(f.model.get(), &BatchController::queueReset);
        f.model->removeItem(b);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(0).toInt(), 1);
        QCOMPARE(reset.count(), 0);
        QVERIFY(f.window->selectedIDs().isEmpty());
        QCOMPARE(f.window->processButtonTitle(), L::processFiles(3));
        QCOMPARE(f.model->rowOf(c), 1);

        f.window->toggleSelection(a);
        f.window->toggleSelection(f.idOf(u"d.wav"_qs));
        f.window->removeSelected();
        QCOMPARE(f.model->queue().size(), 1);
        QCOMPARE(f.model->queue().first().id, c);
        QVERIFY(f.window->selectedIDs().isEmpty());
        QCOMPARE(f.model->rowOf(c), 0);
        QCOMPARE(f.model->item(a), nullptr);
    }

    void oneStatusChangeSignalsOneRow()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs, u"b.wav"_qs, u"c.wav"_qs}));
        // The spies start after the import, so they count what the single released result causes
        // and not the queueing.
        QSignalSpy changed(f.model.get(), &BatchController::queueItemChanged);
        QSignalSpy reset(f.model.get(), &BatchController::queueReset);
        f.analyzer->gate.release(u"b.wav"_qs, LoudnessMeasurement{-20, -3, 6, -30, 0});
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toInt(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(f.itemNamed(u"b.wav"_qs).measuredLUFS, std::optional<double>(-20));
    }

    void clearQueueStopsAnalysisAndKeepsTheRest()
    {
        ControllerFixture f;
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs, u"b.wav"_qs, u"c.wav"_qs, u"d.wav"_qs}));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 3);
        f.window->toggleSelection(f.idOf(u"a.wav"_qs));
        const ProcessingSettings settings = f.model->settings();

        f.model->clearQueue();
        QVERIFY(f.model->queue().isEmpty());
        QVERIFY(f.window->selectedIDs().isEmpty());
        QCOMPARE(f.model->importNotice(), std::nullopt);
        QVERIFY(!f.model->isAnalyzing());
        QCOMPARE(f.model->settings(), settings);
        QCOMPARE(f.window->screenState(), AppScreenState::idle);

        // The running jobs end through the token; the fourth never starts.
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 0);
        QCOMPARE(f.analyzer->gate.started().size(), 3);
        QTRY_COMPARE(f.model->analysisProgress(), AnalysisProgress{});
        QVERIFY(!f.model->isAnalyzing());
    }

    void startNewBatchKeepsSettings()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        f.setOutputFolder();
        ProcessingSettings settings = f.model->settings();
        settings.prefix = u"X_"_qs;
        f.model->setSettings(settings);
        f.model->importURLs(ControllerFixture::urls({u"a.wav"_qs}));
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->process();
        f.processor->gate.release(u"a.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.support->shown, 1);
        f.support->close();
        QCOMPARE(f.window->screenState(), AppScreenState::completed);

        f.window->startNewBatch();
        QCOMPARE(f.window->screenState(), AppScreenState::idle);
        QCOMPARE(f.model->completionSummary(), std::nullopt);
        QCOMPARE(f.model->processedCount(), 0);
        QVERIFY(f.model->queue().isEmpty());
        QCOMPARE(f.model->settings(), settings);
    }

private:
    // QTemporaryDir deletes its directory when destroyed, so it is a member and lasts for all
    // tests.
    QTemporaryDir m_dir;
};

// Guiless is enough: the tests need an event loop for job results but no windows.
QTEST_GUILESS_MAIN(TestControllerQueue)
#include "tst_controller_queue.moc"
