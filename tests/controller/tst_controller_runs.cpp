#include "ControllerFixture.h"

#include "controller/AnalysisJob.h"
#include "controller/ErrorTranslator.h"
#include "controller/StatusText.h"
#include "text/L.h"
#include "text/LanguageManager.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One reading serves all files, since the tests ask whether a measurement arrived and not how
// files differ. The first value, -20, is the one an item reports as measuredLUFS.
const LoudnessMeasurement measured{-20, -3, 6, -30, 0.2};

// Numbering starts at 1: names(3) gives f1.wav, f2.wav, f3.wav. Keep counts below ten where the
// result is compared with a sorted list, because f10.wav sorts before f2.wav as text.
QStringList names(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i) {
        list.append(QStringLiteral("f%1.wav").arg(i));
    }
    return list;
}

} // namespace

class TestControllerRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so the texts compared below, such as L::engineMissing(), come
    // from the test language.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installTestLanguage(m_dir);
    }

    void analysisKeepsAWindowOfThreeInQueueOrder()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls(names(5)));
        QVERIFY(f.model->isAnalyzing());
        QCOMPARE(f.model->analysisProgress(), (AnalysisProgress{0, 5}));
        QTRY_COMPARE(f.analyzer->gate.startedSorted(), names(3));
        // Only the files being measured say so; the others wait for a free job.
        for (const AudioFileItem& item : f.model->queue()) {
            const bool started = names(3).contains(item.fileName());
            QCOMPARE(item.status, started ? ProcessingStatus::analyzing() : ProcessingStatus::ready());
            QCOMPARE(f.model->isWaitingForAnalysis(item.id), !started);
        }

        f.analyzer->gate.release(u"f2.wav"_qs, measured);
        QTRY_COMPARE(f.analyzer->gate.startedSorted(), names(4));
        QCOMPARE(f.model->analysisProgress(), (AnalysisProgress{1, 5}));
        QCOMPARE(f.itemNamed(u"f2.wav"_qs).status, ProcessingStatus::ready());
        QCOMPARE(f.itemNamed(u"f2.wav"_qs).measurement, std::optional(measured));
        QCOMPARE(f.itemNamed(u"f4.wav"_qs).status, ProcessingStatus::analyzing());
        QVERIFY(!f.model->isWaitingForAnalysis(f.itemNamed(u"f4.wav"_qs).id));
        QVERIFY(f.model->isWaitingForAnalysis(f.itemNamed(u"f5.wav"_qs).id));

        for (const QString& name : names(5)) {
            f.analyzer->gate.release(name, measured);
        }
        QTRY_VERIFY(!f.model->isAnalyzing());
        QCOMPARE(f.model->analysisProgress(), AnalysisProgress{});
        QCOMPARE(f.analyzer->gate.maxInFlight(), 3);
        QVERIFY(!f.window->hasUnanalyzedFiles());

        // Nothing left to measure: a new run changes nothing.
        QSignalSpy analyzing(f.model.get(), &BatchController::isAnalyzingChanged);
        f.model->analyzeQueue();
        QCOMPARE(analyzing.count(), 0);
    }

    void overlappingRunsShareTheCounter()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls(names(5)));
        f.model->importURLs(ControllerFixture::urls({u"g1.wav"_qs, u"g2.wav"_qs}));
        QCOMPARE(f.model->analysisProgress(), (AnalysisProgress{0, 7}));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 5); // two windows

        for (const QString& name : names(5)) {
            f.analyzer->gate.release(name, measured);
        }
        f.analyzer->gate.release(u"g1.wav"_qs, measured);
        QTRY_COMPARE(f.model->analysisProgress(), (AnalysisProgress{6, 7}));
        QVERIFY(f.model->isAnalyzing());

        f.analyzer->gate.release(u"g2.wav"_qs, std::nullopt); // a failure still reports
        QTRY_VERIFY(!f.model->isAnalyzing());
        QCOMPARE(f.model->analysisProgress(), AnalysisProgress{});
        const AudioFileItem& failed = f.itemNamed(u"g2.wav"_qs);
        QCOMPARE(failed.status.kind(), ProcessingStatus::Kind::failed);
        QCOMPARE(failed.measurement, std::nullopt);
        QVERIFY(f.window->hasUnanalyzedFiles());

        // The next run takes the unmeasured file again.
        f.model->analyzeQueue();
        QCOMPARE(f.model->analysisProgress(), (AnalysisProgress{0, 1}));
        QTRY_COMPARE(f.analyzer->gate.started().count(u"g2.wav"_qs), 2);
    }

    void removedItemsResultIsDroppedButCounted()
    {
        ControllerFixture f;
        f.model->importURLs(ControllerFixture::urls(names(2)));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 2);
        f.model->removeItem(f.idOf(u"f1.wav"_qs));
        f.analyzer->gate.release(u"f1.wav"_qs, measured);
        // The total stays 2 although one item is gone. If the removed file's report were not
        // counted, the counter would never reach the total and analysis would not end.
        QTRY_COMPARE(f.model->analysisProgress(), (AnalysisProgress{1, 2}));
        QCOMPARE(f.model->queue().size(), 1);
        f.analyzer->gate.release(u"f2.wav"_qs, measured);
        QTRY_VERIFY(!f.model->isAnalyzing());
    }

    void runUsesTheTargetItStartedWith()
    {
        ControllerFixture f;
        // Three files start and f4.wav has to wait, so its measurement begins after the preset
        // below has changed. If a job read the settings when it started, f4.wav would get the new
        // target.
        f.model->importURLs(ControllerFixture::urls(names(4)));
        ProcessingSettings settings = f.model->settings();
        settings.selectedPreset = *LoudnessPreset::withId(u"streaming"_qs);
        f.model->setSettings(settings);
        for (const QString& name : names(4)) {
            f.analyzer->gate.release(name, measured);
        }
        QTRY_VERIFY(!f.model->isAnalyzing());
        // Shows the target the run began with, even though f4.wav started under the new preset.
        QCOMPARE(f.analyzer->lastTarget.load(), -32.0);
    }

    void processingRunsThreeAtATimeAndSummarises()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls(names(5)));
        QTRY_VERIFY(!f.model->isAnalyzing());

        f.window->process();
        QCOMPARE(f.window->screenState(), AppScreenState::processing);
        QCOMPARE(f.model->currentFileName(), std::nullopt);
        QTRY_COMPARE(f.processor->gate.startedSorted(), names(3));
        QCOMPARE(f.itemNamed(u"f4.wav"_qs).status, ProcessingStatus::ready());
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::processing());

        f.processor->gate.release(u"f1.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.processor->gate.startedSorted(), names(4));
        QCOMPARE(f.model->processedCount(), 1);
        QCOMPARE(f.model->currentFileName(), std::optional(u"f2.wav"_qs));
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::done());
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).measuredLUFS, std::optional(-14.0));

        f.processor->gate.release(u"f2.wav"_qs, GatedProcessor::limited({}));
        f.processor->gate.release(u"f3.wav"_qs, GatedProcessor::limited({JobWarning::loudnessOff(-13.2, -14)}));
        f.processor->gate.release(u"f4.wav"_qs, JobError::damagedSource(u"boom"_qs));
        f.processor->gate.release(u"f5.wav"_qs, JobError::engineMissing());
        QTRY_COMPARE(f.support->shown, 1);

        QCOMPARE(f.processor->gate.maxInFlight(), 3);
        QCOMPARE(f.model->processedCount(), 5);
        QCOMPARE(f.itemNamed(u"f2.wav"_qs).status, ProcessingStatus::warning());
        QCOMPARE(StatusText::message(f.itemNamed(u"f2.wav"_qs)), u"Peak limited"_qs);
        QCOMPARE(f.itemNamed(u"f3.wav"_qs).status, ProcessingStatus::warning());
        QCOMPARE(StatusText::message(f.itemNamed(u"f3.wav"_qs)), L::outputLoudnessOff(-13.2, -14));

        const FriendlyError damaged = ErrorTranslator::translate(JobError::damagedSource(u"boom"_qs), u"f4.wav"_qs);
        QCOMPARE(f.itemNamed(u"f4.wav"_qs).status, ProcessingStatus::failed(JobError::damagedSource(u"boom"_qs)));
        QCOMPARE(StatusText::message(f.itemNamed(u"f4.wav"_qs)), damaged.message);
        QCOMPARE(StatusText::details(f.itemNamed(u"f4.wav"_qs)), damaged.details);
        QCOMPARE(f.itemNamed(u"f4.wav"_qs).result, std::nullopt);

        // A missing engine says so, never that the output folder may be at fault.
        QCOMPARE(f.itemNamed(u"f5.wav"_qs).status, ProcessingStatus::failed(JobError::engineMissing()));
        QCOMPARE(StatusText::message(f.itemNamed(u"f5.wav"_qs)), L::engineMissing());
        QCOMPARE(StatusText::details(f.itemNamed(u"f5.wav"_qs)), std::nullopt);

        QCOMPARE(f.model->completionSummary(), (std::optional(CompletionSummary{5, 1, 2, 2, true})));
        // The completion screen and the reveal wait for the support window.
        QCOMPARE(f.window->screenState(), AppScreenState::processing);
        QVERIFY(f.reveal->revealed.isEmpty());
        f.support->close();
        QCOMPARE(f.window->screenState(), AppScreenState::completed);
        QCOMPARE(f.reveal->revealed, (QList<QUrl>{QUrl::fromLocalFile(u"/out"_qs)}));
    }

    // What the engine reads of each file reaches the controller's thread as that item's fraction, once per step.
    void renderProgressIsPublishedPerItem()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        f.processor->progressSteps = {0.25, 0.5, 0.501, 1.0};
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls(names(2)));
        QTRY_VERIFY(!f.model->isAnalyzing());
        QSignalSpy progress(f.model.get(), &BatchController::itemProgressChanged);
        f.window->process();
        QTRY_COMPARE(progress.size(), 6);
        QHash<QUuid, QList<double>> byItem;
        for (const QList<QVariant>& signal : progress) {
            byItem[signal.at(0).toUuid()].append(signal.at(1).toDouble());
        }
        for (const QString& name : names(2)) {
            QCOMPARE(byItem.value(f.idOf(name)), (QList<double>{0.25, 0.5, 1.0}));
        }
        f.processor->gate.release(u"f1.wav"_qs, GatedProcessor::success());
        f.processor->gate.release(u"f2.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.model->processedCount(), 2);
    }

    void onlySelectedItemsAreProcessed()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        f.setOutputFolder();
        ProcessingSettings settings = f.model->settings();
        settings.revealOutputWhenComplete = false;
        settings.normalizeLoudness = false;
        f.model->setSettings(settings);
        f.model->importURLs(ControllerFixture::urls(names(5)));
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->toggleSelection(f.idOf(u"f2.wav"_qs));
        f.window->toggleSelection(f.idOf(u"f4.wav"_qs));

        f.window->process();
        QTRY_COMPARE(f.processor->gate.startedSorted(), (QStringList{u"f2.wav"_qs, u"f4.wav"_qs}));
        f.processor->gate.release(u"f2.wav"_qs, GatedProcessor::success());
        f.processor->gate.release(u"f4.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.support->shown, 1);
        QCOMPARE(f.model->completionSummary(), (std::optional(CompletionSummary{2, 2, 0, 0, false})));
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::ready());
        f.support->close();
        QVERIFY(f.reveal->revealed.isEmpty());
    }

    void processNeedsTargetsAFolderAndNoActiveRun()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        f.window->process(); // empty queue
        QCOMPARE(f.window->screenState(), AppScreenState::idle);
        f.model->importURLs(ControllerFixture::urls(names(1)));
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->process(); // no output folder
        QCOMPARE(f.window->screenState(), AppScreenState::idle);

        f.setOutputFolder();
        f.window->process();
        QTRY_COMPARE(f.processor->gate.started().size(), 1);
        f.window->cancelProcessing();
        QVERIFY(f.model->isProcessingRunActive()); // its job has not reported yet
        f.window->process();
        QTRY_VERIFY(!f.model->isProcessingRunActive());
        QCOMPARE(f.processor->gate.started().size(), 1);
    }

    void processingStopsTheAnalysisOfFilesOutsideTheRun()
    {
        ControllerFixture f;
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls(names(5)));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 3);
        f.window->toggleSelection(f.idOf(u"f1.wav"_qs));

        f.window->process();
        QVERIFY(!f.model->isAnalyzing());
        // Waiting items outside the run do not keep spinning.
        QCOMPARE(f.itemNamed(u"f5.wav"_qs).status, ProcessingStatus::ready());
        QCOMPARE(f.itemNamed(u"f2.wav"_qs).status, ProcessingStatus::ready());
        // The run's own file goes on being measured, and its render waits for that.
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 1);
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::analyzing());
        QCOMPARE(f.analyzer->gate.started().size(), 3);
        QVERIFY(f.processor->gate.started().isEmpty());

        f.analyzer->gate.release(u"f1.wav"_qs, measured);
        QTRY_COMPARE(f.processor->gate.started(), QStringList{u"f1.wav"_qs});
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::processing());
        QCOMPARE(f.processor->planned(), QStringList{u"f1.wav"_qs});
        QTRY_COMPARE(f.model->analysisProgress(), AnalysisProgress{});
        f.processor->gate.release(u"f1.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.support->shown, 1);
        QCOMPARE(f.analyzer->gate.started().count(u"f1.wav"_qs), 1);
    }

    // No measure-everything barrier: each render starts once its own file is measured, and the files the
    // analysis had not reached are measured by their own render.
    void eachRenderStartsWhenItsOwnMeasurementEnds()
    {
        ControllerFixture f;
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls(names(5)));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 3);

        // The three measurements under way fill the window: nothing else starts before one of them ends.
        f.window->process();

        f.analyzer->gate.release(u"f2.wav"_qs, measured);
        QTRY_COMPARE(f.processor->gate.started(), QStringList{u"f2.wav"_qs});
        f.processor->gate.release(u"f2.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.processor->gate.started(), (QStringList{u"f2.wav"_qs, u"f4.wav"_qs}));
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::analyzing());

        f.analyzer->gate.release(u"f3.wav"_qs, std::nullopt); // unreadable: its render says why
        f.analyzer->gate.release(u"f1.wav"_qs, measured);
        QTRY_COMPARE(f.processor->gate.startedSorted(), names(4));
        for (const QString& name : names(5)) {
            f.processor->gate.release(name, GatedProcessor::success());
        }
        QTRY_COMPARE(f.support->shown, 1);
        QCOMPARE(f.processor->gate.startedSorted(), names(5));
        QCOMPARE(f.processor->gate.maxInFlight(), 3);
        QCOMPARE(f.analyzer->gate.startedSorted(), names(3));
        QCOMPARE(f.processor->planned(), (QStringList{u"f1.wav"_qs, u"f2.wav"_qs}));
        QCOMPARE(f.model->completionSummary()->totalProcessed, 5);
    }

    void cancelStopsTheMeasurementsRendersWaitFor()
    {
        ControllerFixture f;
        f.setOutputFolder();
        QSignalSpy ends(f.model.get(), &BatchController::processingFinished);
        f.model->importURLs(ControllerFixture::urls(names(4)));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 3);
        f.window->process();
        f.analyzer->gate.release(u"f1.wav"_qs, measured);
        QTRY_COMPARE(f.processor->gate.inFlight(), 1);

        f.window->cancelProcessing();
        QTRY_COMPARE(ends.count(), 1);
        QCOMPARE(ends.first().first().toBool(), true);
        QCOMPARE(f.analyzer->gate.inFlight(), 0);
        QCOMPARE(f.processor->gate.started(), QStringList{u"f1.wav"_qs});
        QVERIFY(!f.model->isProcessingRunActive());
    }

    void stoppedAnalysisLeavesNoPartialMeasurementAndNoWrongStatus()
    {
        ControllerFixture f;
        f.analyzer->leftWhenCancelled = measured;
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls(names(2)));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 2);
        f.window->toggleSelection(f.idOf(u"f1.wav"_qs));

        f.window->process();
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 1);
        // A measurement of part of the file would plan the wrong gain for a later run.
        QTRY_COMPARE(f.model->analysisProgress(), (AnalysisProgress{1, 2}));
        QCOMPARE(f.itemNamed(u"f2.wav"_qs).measurement, std::nullopt);
        QCOMPARE(f.itemNamed(u"f2.wav"_qs).measuredLUFS, std::nullopt);
        QVERIFY(f.window->hasUnanalyzedFiles());

        f.analyzer->gate.release(u"f1.wav"_qs, measured);
        QTRY_COMPARE(f.processor->gate.inFlight(), 1);
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::processing());
        f.processor->gate.release(u"f1.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.support->shown, 1);
    }

    void lateAnalysisReportLeavesAFinishedStatus_data()
    {
        QTest::addColumn<ProcessingStatus>("status");
        QTest::addColumn<ProcessingStatus>("after");
        QTest::newRow("still analysing") << ProcessingStatus::analyzing() << ProcessingStatus::ready();
        QTest::newRow("rendering") << ProcessingStatus::processing() << ProcessingStatus::processing();
        QTest::newRow("failed meanwhile")
            << ProcessingStatus::failed(JobError::diskFull(u"No space left on device"_qs))
            << ProcessingStatus::failed(JobError::diskFull(u"No space left on device"_qs));
        QTest::newRow("done meanwhile") << ProcessingStatus::done() << ProcessingStatus::done();
        QTest::newRow("peak limited meanwhile") << ProcessingStatus::warning() << ProcessingStatus::warning();
        QTest::newRow("stopped, ready") << ProcessingStatus::ready() << ProcessingStatus::ready();
    }
    void lateAnalysisReportLeavesAFinishedStatus()
    {
        QFETCH(ProcessingStatus, status);
        QFETCH(ProcessingStatus, after);
        AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(u"/src/a.wav"_qs), u"a.wav"_qs, SourceAudioFormat::wav);
        item.status = status;
        for (const bool measuredToo : {false, true}) {
            AudioFileItem copy = item;
            AnalysisJob::Answer report;
            if (measuredToo) {
                report = AnalysisJob::Answer{measured, SourceStamp{12, 34}, std::nullopt};
            }
            AnalysisJob::apply(report, copy);
            QCOMPARE(copy.status, after);
            QCOMPARE(copy.measurement, measuredToo ? std::optional(measured) : std::nullopt);
            QCOMPARE(copy.measuredStamp, measuredToo ? std::optional(SourceStamp{12, 34}) : std::nullopt);
        }
    }

    void cancelReturnsToIdleAtOnce()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        f.setOutputFolder();
        f.model->importURLs(ControllerFixture::urls(names(6)));
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->process();
        f.processor->gate.release(u"f1.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.processor->gate.startedSorted(), names(4));

        f.window->cancelProcessing();
        QCOMPARE(f.window->screenState(), AppScreenState::idle);
        QCOMPARE(f.model->currentFileName(), std::nullopt);
        QTRY_VERIFY(!f.model->isProcessingRunActive());

        // The stopped files are cancelled, not failed, and carry no failure details.
        QCOMPARE(f.itemNamed(u"f1.wav"_qs).status, ProcessingStatus::done());
        for (const QString& name : {u"f2.wav"_qs, u"f3.wav"_qs, u"f4.wav"_qs}) {
            QCOMPARE(f.itemNamed(name).status, ProcessingStatus::cancelled());
            QCOMPARE(StatusText::details(f.itemNamed(name)), std::nullopt);
        }
        QCOMPARE(f.itemNamed(u"f5.wav"_qs).status, ProcessingStatus::ready());
        QCOMPARE(f.itemNamed(u"f6.wav"_qs).status, ProcessingStatus::ready());
        QCOMPARE(f.processor->gate.started().size(), 4);
        QCOMPARE(f.model->completionSummary(), std::nullopt);
        QCOMPARE(f.support->shown, 0);
        QCOMPARE(f.window->screenState(), AppScreenState::idle);
    }

    void runEndsAreSignalledOnceAfterTheBookkeeping()
    {
        ControllerFixture f;
        f.setOutputFolder();
        QSignalSpy analysisEnds(f.model.get(), &BatchController::analysisFinished);
        QList<bool> analyzingAtEnd;
        connect(f.model.get(), &BatchController::analysisFinished, this,
                [&] { analyzingAtEnd.append(f.model->isAnalyzing() || f.model->analysisProgress().total > 0); });
        f.model->importURLs(ControllerFixture::urls(names(2)));
        f.analyzer->gate.release(u"f1.wav"_qs, measured);
        QTRY_COMPARE(f.model->analysisProgress(), (AnalysisProgress{1, 2}));
        QCOMPARE(analysisEnds.count(), 0);
        f.analyzer->gate.release(u"f2.wav"_qs, measured);
        QTRY_COMPARE(analysisEnds.count(), 1);

        // Stopped: signalled at once, and not again when the stopped jobs come back.
        f.model->importURLs(ControllerFixture::urls({u"g1.wav"_qs, u"g2.wav"_qs}));
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 2);
        f.model->clearQueue();
        QCOMPARE(analysisEnds.count(), 2);
        QTRY_COMPARE(f.analyzer->gate.inFlight(), 0);
        f.model->importURLs(ControllerFixture::urls({u"h1.wav"_qs}));
        f.analyzer->gate.release(u"h1.wav"_qs, measured);
        QTRY_COMPARE(analysisEnds.count(), 3);
        QCOMPARE(analyzingAtEnd, (QList<bool>{false, false, false}));

        QSignalSpy processingEnds(f.model.get(), &BatchController::processingFinished);
        std::optional<CompletionSummary> summaryAtEnd;
        connect(f.model.get(), &BatchController::processingFinished, this, [&] {
            QVERIFY(!f.model->isProcessingRunActive());
            summaryAtEnd = f.model->completionSummary();
        });
        f.model->importURLs(ControllerFixture::urls({u"h2.wav"_qs}));
        f.analyzer->gate.release(u"h2.wav"_qs, measured);
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->process();
        f.processor->gate.release(u"h1.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.processor->gate.inFlight(), 1);
        QCOMPARE(processingEnds.count(), 0);
        f.processor->gate.release(u"h2.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(processingEnds.count(), 1);
        QCOMPARE(processingEnds.first().first().toBool(), false);
        QCOMPARE(summaryAtEnd, (std::optional(CompletionSummary{2, 2, 0, 0, true})));
        f.support->close();

        f.window->startNewBatch();
        f.model->importURLs(ControllerFixture::urls({u"k1.wav"_qs}));
        f.analyzer->gate.release(u"k1.wav"_qs, measured);
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->process();
        QTRY_COMPARE(f.processor->gate.inFlight(), 1);
        f.window->cancelProcessing();
        QCOMPARE(processingEnds.count(), 1); // its job has not come back yet
        QTRY_COMPARE(processingEnds.count(), 2);
        QCOMPARE(processingEnds.last().first().toBool(), true);
        QCOMPARE(summaryAtEnd, std::nullopt);
    }

    void sameNamesGetDistinctDestinations()
    {
        ControllerFixture f(std::make_shared<InstantAnalyzer>());
        f.setOutputFolder();
        QList<QUrl> urls{QUrl::fromLocalFile(u"/a/x.wav"_qs), QUrl::fromLocalFile(u"/b/x.wav"_qs)};
        f.model->importURLs(urls);
        QTRY_VERIFY(!f.model->isAnalyzing());
        f.window->process();
        QTRY_COMPARE(f.processor->gate.started().size(), 2);
        f.processor->gate.release(u"x.wav"_qs, GatedProcessor::success());
        QTRY_COMPARE(f.support->shown, 1);
        QStringList outputs;
        for (const AudioFileItem& item : f.model->queue()) {
            outputs.append(item.result->outputFileName);
        }
        QCOMPARE(outputs, (QStringList{u"x.wav"_qs, u"x 2.wav"_qs}));
    }

private:
    // Has to outlive the tests, as QTemporaryDir removes the directory when it is destroyed.
    QTemporaryDir m_dir;
};

// Provides an event loop without windows. The QTRY macros need it, since they process events while
// they wait for reports from the jobs.
QTEST_GUILESS_MAIN(TestControllerRuns)
#include "tst_controller_runs.moc"
