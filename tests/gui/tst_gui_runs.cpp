#include "GuiTestSupport.h"
#include "ScriptedProcessor.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "controller/StatusText.h"
#include "text/L.h"
#include "views/main/CompletionView.h"
#include "views/main/MainWindowView.h"
#include "views/queue/ItemDetailView.h"
#include "views/queue/QueueListModel.h"
#include "views/queue/QueueRowDelegate.h"
#include "views/queue/QueueTableView.h"
#include "window/WindowModel.h"

#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;

// Lets AppLanguage travel through a QVariant, which is how Qt Test stores the columns of a data
// table.
Q_DECLARE_METATYPE(AppLanguage)

// Shows nothing: neither the file manager nor the desktop's opener answers.
class FailingRevealer : public FolderRevealing {
public:
    // Counts requests through either overload, so a test can tell one reveal from two.
    int calls = 0;
    void revealFolder(const QUrl&) override { ++calls; }
    void revealFolder(const QUrl&, std::function<void()> failed) override
    {
        // The failure is reported before this call returns, so the window learns of it while it is
        // still asking for the folder.
        ++calls;
        failed();
    }
};

// Run states as the window shows them: what the completion screen lists, and
// what closing the window during a run does.
class TestRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the tests, and init() and cleanup() around each test, or
    // around each row when a _data slot of the same name supplies rows.
    void initTestCase();
    void init();
    void cleanup();

    void completionListsFailedAndWarnedFiles();
    void closingDuringARunAsksFirst_data();
    void closingDuringARunAsksFirst();
    void cancelEndsWithTheLastJob();
    void completionRowsShowTheReason_data();
    void completionRowsShowTheReason();
    void cancelledFilesAreNotFailed();
    void unreadableFileShowsWhy();
    void failuresFollowTheLanguage();
    void reportSavedAndRevealFailureAreSaid();
    void loudnessCaptionSaysWhatItShows_data();
    void loudnessCaptionSaysWhatItShows();

private:
    template <typename T> T* find(const QString& name) const { return m_fixture.find<T>(name); }
    void makeWindow(const QStringList& names,
                    std::function<void(BatchControllerServices&, WindowServices&)> adjust = {});

    WindowFixture m_fixture;
};

void TestRuns::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestRuns::init()
{
    QVERIFY(m_fixture.reset());
}

void TestRuns::cleanup()
{
    m_fixture.clear();
}

void TestRuns::makeWindow(const QStringList& names,
                          std::function<void(BatchControllerServices&, WindowServices&)> adjust)
{
    m_fixture.fakes = FakeServices();
    m_fixture.fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    BatchControllerServices services = m_fixture.services();
    services.processingService = std::make_shared<ScriptedProcessor>();
    WindowServices window = m_fixture.fakes.window();
    if (adjust) {
        adjust(services, window);
    }
    QVERIFY(m_fixture.open(QSize(980, 720), services, window));
    m_fixture.chooseOutputFolder();
    QVERIFY(m_fixture.import(names));
}

void TestRuns::completionListsFailedAndWarnedFiles()
{
    QStringList names{u"fine.wav"_s};
    for (int i = 1; i <= 4; ++i) {
        names << u"take%1_broken.wav"_s.arg(i) << u"take%1_limited.wav"_s.arg(i);
    }
    makeWindow(names);
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    wm->process();
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);

    auto* list = find<QListWidget>(u"attentionList"_s);
    QVERIFY(list && list->isVisible());
    // Every failed and warned file, in queue order, with its one-line reason; the fine one is not there.
    QCOMPARE(list->count(), 8);
    QVERIFY(list->item(0)->text().startsWith(u"take1_broken.wav — "_s));
    QCOMPARE(list->item(0)->text(),
             u"take1_broken.wav — "_s +
                 CompletionView::reasonOf(u"take1_broken.wav"_s, StatusText::message(vm->queue().at(1))));
    // The headline counts the files written, not the failed ones.
    QCOMPARE(find<QLabel>(u"filesProcessedLine"_s)->text(), u"5 files processed"_s);
    QCOMPARE(find<QLabel>(u"failedLine"_s)->text(), u"4 failed"_s);
    QCOMPARE(list->item(1)->text(),
             u"take1_limited.wav — "_s + L::peakLimitedWarning(vm->settings().effectiveTargetLUFS()));
    // A handful in view, the rest scroll.
    QCOMPARE(list->height(), CompletionView::attentionVisibleRows * CompletionView::attentionRowHeight + 2);

    // A click opens the file's sheet with the details.
    const QRect second = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTRY_VERIFY(m_fixture.window()->detailSheet());
    QCOMPARE(m_fixture.window()->detailSheet()->item().fileName(), u"take2_broken.wav"_s);
    QVERIFY(StatusText::details(m_fixture.window()->detailSheet()->item()));
    m_fixture.window()->detailSheet()->close();
    QTRY_VERIFY(!m_fixture.window()->detailSheet());

    // A batch with nothing to report shows no list.
    wm->startNewBatch();
    vm->importURLs({QUrl::fromLocalFile(m_fixture.filePath(u"clean.wav"_s))});
    wm->process();
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    QVERIFY(!find<QListWidget>(u"attentionList"_s)->isVisible());
}

void TestRuns::completionRowsShowTheReason_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("cancelled");
    QTest::addColumn<QString>("record");
    QTest::newRow("en") << AppLanguage::en
                        << u"vanishing.wav — The file is no longer there — it was moved, renamed or deleted."_s
                        << u"21 files processed"_s << u"1 cancelled"_s
                        << u"The run record could not be written: No space left on device"_s;
    QTest::newRow("ru") << AppLanguage::ru
                        << u"vanishing.wav — Файла больше нет — его переместили, переименовали или удалили."_s
                        << u"21 файл обработан"_s << u"1 отменён"_s
                        << u"Не удалось записать журнал обработки: No space left on device"_s;
}

// Each row names its file and says the reason itself; the headline counts only files written.
void TestRuns::completionRowsShowTheReason()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, missing);
    QFETCH(QString, headline);
    QFETCH(QString, cancelled);
    QFETCH(QString, record);

    LanguageManager::shared().setSelection(language);
    CompletionView view;
    CompletionSummary summary;
    summary.totalProcessed = 25;
    summary.reachedTarget = 20;
    summary.peakLimited = 1;
    summary.failed = 2;
    summary.upToDate = 1;
    summary.cancelled = 1;
    // The record's trouble is kept in the system's words and put in a sentence of the language shown.
    summary.recordProblem = u"No space left on device"_s;
    view.setSummary(summary);
    QCOMPARE(view.findChild<QLabel*>(u"filesProcessedLine"_s)->text(), headline);
    QCOMPARE(view.findChild<QLabel*>(u"cancelledLine"_s)->text(), cancelled);
    QCOMPARE(view.findChild<QLabel*>(u"recordProblemLine"_s)->text(), record);

    // A message without the repeated name stays whole.
    view.setAttentionEntries(
        {{QUuid::createUuid(), u"vanishing.wav"_s, true, L::failedSourceMissing(u"vanishing.wav"_s)},
         {QUuid::createUuid(), u"loud.wav"_s, false, u"Limited by the ceiling"_s}});
    auto* list = view.findChild<QListWidget*>(u"attentionList"_s);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), missing);
    QCOMPARE(list->item(1)->text(), u"loud.wav — Limited by the ceiling"_s);
    // Room for the reason's second line.
    QVERIFY(list->wordWrap());
    QVERIFY(CompletionView::attentionRowHeight >= 2 * list->fontMetrics().height());
}

void TestRuns::closingDuringARunAsksFirst_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("keep processing") << false;
    QTest::newRow("stop and quit") << true;
}

void TestRuns::closingDuringARunAsksFirst()
{
    QFETCH(bool, stop);
    makeWindow({u"one_hold.wav"_s, u"two_hold.wav"_s});
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    int asked = 0;
    m_fixture.window()->setQuitConfirmation([&asked, stop] {
        ++asked;
        return stop;
    });
    wm->process();
    QCOMPARE(wm->screenState(), AppScreenState::processing);

    m_fixture.window()->close();
    QCOMPARE(asked, 1);
    QCOMPARE(m_fixture.window()->isVisible(), !stop);
    if (!stop) {
        // The run goes on untouched.
        QVERIFY(vm->isProcessingRunActive());
        QCOMPARE(wm->screenState(), AppScreenState::processing);
        return;
    }
    // Stopped: the renders end, nothing completes, no support window.
    QTRY_VERIFY(!vm->isProcessingRunActive());
    QCOMPARE(m_fixture.fakes.support->shown, 0);
    QVERIFY(wm->screenState() != AppScreenState::completed);

    // Without a run the window closes without asking.
    m_fixture.window()->show();
    m_fixture.window()->close();
    QCOMPARE(asked, 1);
    QVERIFY(!m_fixture.window()->isVisible());
}

void TestRuns::cancelEndsWithTheLastJob()
{
    makeWindow({u"a.wav"_qs, u"b.wav"_qs});
    m_fixture.fakes.support->completeAtOnce = false;
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    wm->process();
    // Every job has ended; the support window is still open.
    QTRY_COMPARE(m_fixture.fakes.support->shown, 1);
    QVERIFY(!vm->isProcessingRunActive());
    QCOMPARE(wm->screenState(), AppScreenState::processing);
    auto* cancel = find<QPushButton>(u"cancelProcessingButton"_s);
    QVERIFY(cancel && cancel->isVisible());
    QVERIFY(!cancel->isEnabled());
    // Even asked directly, there is nothing left to cancel: the screen stays.
    wm->cancelProcessing();
    QCOMPARE(wm->screenState(), AppScreenState::processing);
    wm->process();
    QCOMPARE(wm->screenState(), AppScreenState::processing);

    const std::function<void()> completion = m_fixture.fakes.support->pending;
    m_fixture.fakes.support->close();
    QCOMPARE(wm->screenState(), AppScreenState::completed);
    QCOMPARE(vm->completionSummary()->totalProcessed, 2);
    QCOMPARE(m_fixture.fakes.revealer->revealed.size(), 1);

    // A completion of a run that is over changes nothing: not again, not after a new batch,
    // not while a newer run renders.
    completion();
    QCOMPARE(m_fixture.fakes.revealer->revealed.size(), 1);
    wm->startNewBatch();
    completion();
    QCOMPARE(wm->screenState(), AppScreenState::idle);
    vm->importURLs({QUrl::fromLocalFile(m_fixture.filePath(u"later_hold.wav"_s))});
    wm->process();
    QCOMPARE(wm->screenState(), AppScreenState::processing);
    completion();
    QCOMPARE(wm->screenState(), AppScreenState::processing);
    QVERIFY(find<QPushButton>(u"cancelProcessingButton"_s)->isEnabled());
    QCOMPARE(m_fixture.fakes.revealer->revealed.size(), 1);
    wm->cancelProcessing();
    QTRY_VERIFY(!vm->isProcessingRunActive());
}

void TestRuns::cancelledFilesAreNotFailed()
{
    makeWindow({u"done.wav"_s, u"one_hold.wav"_s, u"two_hold.wav"_s});
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    wm->process();
    QTRY_COMPARE(vm->processedCount(), 1);
    QTest::mouseClick(find<QPushButton>(u"cancelProcessingButton"_s), Qt::LeftButton);
    QCOMPARE(wm->screenState(), AppScreenState::idle);
    // While the stopped renders wind down, Process says why it waits.
    auto* process = find<QPushButton>(u"processButton"_s);
    // (The stopped jobs' answers wait in the event loop, so the run is still winding down here.)
    QVERIFY(vm->isProcessingRunActive());
    QVERIFY(!process->isEnabled());
    QCOMPARE(process->toolTip(), L::processRunInProgress());
    QTRY_VERIFY(!vm->isProcessingRunActive());
    QVERIFY(process->isEnabled());

    auto* list = find<QListView>(u"queueList"_s);
    auto kindAt = [list](int row) {
        return static_cast<ProcessingStatus::Kind>(
            list->model()->index(row, 0).data(QueueListModel::StatusKindRole).toInt());
    };
    QCOMPARE(kindAt(0), ProcessingStatus::Kind::done);
    QCOMPARE(kindAt(1), ProcessingStatus::Kind::cancelled);
    QCOMPARE(kindAt(2), ProcessingStatus::Kind::cancelled);
    QCOMPARE(StatusText::details(vm->queue().at(1)), std::nullopt);
    QCOMPARE(m_fixture.fakes.support->shown, 0);
}

void TestRuns::unreadableFileShowsWhy()
{
    // The analyser fails every file: nothing measured.
    QVERIFY(m_fixture.open());
    BatchController* vm = m_fixture.window()->controller();
    vm->importURLs({QUrl::fromLocalFile(m_fixture.filePath(u"damaged.wav"_s))});
    QTRY_VERIFY(!vm->isAnalyzing());

    const AudioFileItem& item = vm->queue().at(0);
    QVERIFY(item.analysisError);
    // Failed at import, never counted ready nor offered to Process.
    QCOMPARE(item.status, ProcessingStatus::failed(*item.analysisError));
    QCOMPARE(find<QPushButton>(u"processButton"_s)->text(), L::processFiles(0));
    const QString why = StatusText::analysisError(item).value_or(QString());
    QVERIFY(why.contains(u"damaged.wav"_s));

    auto* list = find<QListView>(u"queueList"_s);
    const QModelIndex row = list->model()->index(0, 0);
    QCOMPARE(row.data(QueueListModel::AnalysisErrorRole).toString(), why);
    QCOMPARE(row.data(QueueListModel::LoudnessTextRole).toString(), u"—"_s);
    const QPoint onLoudness = QueueRowDelegate::columns(list->visualRect(row)).loudness.center();
    QHelpEvent help(QEvent::ToolTip, onLoudness, list->viewport()->mapToGlobal(onLoudness));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), why);

    // The sheet says it too, with the technical details.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(m_fixture.window()->detailSheet());
    auto* reason = m_fixture.window()->detailSheet()->findChild<QLabel*>(u"analysisErrorLabel"_s);
    QVERIFY(reason);
    QCOMPARE(reason->text(), why);
    QVERIFY(StatusText::details(m_fixture.window()->detailSheet()->item()));
    m_fixture.window()->detailSheet()->close();
    QTRY_VERIFY(!m_fixture.window()->detailSheet());

    // The row's reason follows a language chosen afterwards.
    LanguageManager::shared().setSelection(AppLanguage::ru);
    const auto restore = qScopeGuard([] { LanguageManager::shared().setSelection(AppLanguage::en); });
    auto* rebuilt = find<QListView>(u"queueList"_s);
    QTRY_COMPARE(rebuilt->model()->index(0, 0).data(QueueListModel::AnalysisErrorRole).toString(),
                 u"Не удалось обработать «damaged.wav».\nФайл может быть повреждён или использовать неподдерживаемый "
                 u"кодек."_s);
}

// The items keep their errors, not sentences: a language chosen after the run words them anew.
void TestRuns::failuresFollowTheLanguage()
{
    makeWindow({u"fine.wav"_s, u"take_broken.wav"_s, u"take_limited.wav"_s});
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    wm->process();
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    const double target = vm->settings().effectiveTargetLUFS();
    const auto rows = [this] {
        auto* list = find<QListWidget>(u"attentionList"_s);
        return list && list->count() == 2 ? QStringList{list->item(0)->text(), list->item(1)->text()} : QStringList();
    };
    QCOMPARE(rows(), (QStringList{u"take_broken.wav — The file may be damaged or use an unsupported codec."_s,
                                  u"take_limited.wav — "_s + L::peakLimitedWarning(target)}));

    LanguageManager::shared().setSelection(AppLanguage::ru);
    const auto restore = qScopeGuard([] { LanguageManager::shared().setSelection(AppLanguage::en); });
    QTRY_COMPARE(rows(),
                 (QStringList{u"take_broken.wav — Файл может быть повреждён или использовать неподдерживаемый кодек."_s,
                              u"take_limited.wav — "_s + L::peakLimitedWarning(target)}));
    QVERIFY(rows().at(1).contains(u"Нормализовано до наибольшего безопасного уровня."_s));

    // The sheet opened now says it in Russian too.
    auto* list = find<QListWidget>(u"attentionList"_s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    QTRY_VERIFY(m_fixture.window()->detailSheet());
    QCOMPARE(m_fixture.window()->detailSheet()->findChild<QLabel*>(u"messageLabel"_s)->text(),
             u"Не удалось обработать «take_broken.wav».\nФайл может быть повреждён или использовать неподдерживаемый "
             u"кодек."_s);
    m_fixture.window()->detailSheet()->close();
    QTRY_VERIFY(!m_fixture.window()->detailSheet());
}

void TestRuns::reportSavedAndRevealFailureAreSaid()
{
    auto revealer = std::make_shared<FailingRevealer>();
    makeWindow({u"a.wav"_s},
               [revealer](BatchControllerServices&, WindowServices& window) { window.folderRevealer = revealer; });
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    ProcessingSettings settings = vm->settings();
    settings.revealOutputWhenComplete = true;
    vm->setSettings(settings);
    wm->process();
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    QCOMPARE(revealer->calls, 1);
    auto* revealError = find<QLabel>(u"revealErrorLine"_s);
    QVERIFY(revealError->isVisible());
    QCOMPARE(revealError->text(), L::revealFailed());

    auto* saved = find<QLabel>(u"reportSavedLine"_s);
    QVERIFY(!saved->isVisible());
    const QString target = m_fixture.filePath(u"report.csv"_s);
    m_fixture.fakes.panels->saveTarget = QUrl::fromLocalFile(target);
    QTest::mouseClick(find<QPushButton>(u"exportReportButton"_s), Qt::LeftButton);
    QVERIFY(QFile::exists(target));
    QVERIFY(saved->isVisible());
    QCOMPARE(saved->text(), u"Report saved: "_s + target);
    // It goes away by itself after a few seconds.
    auto* timer = m_fixture.window()->findChild<QTimer*>(u"reportSavedTimer"_s);
    QVERIFY(timer && timer->isActive() && timer->isSingleShot());
}

// Supplies main(). The class is declared in a .cpp file, so its moc output has to be included here
// as well.
QTEST_MAIN(TestRuns)
#include "tst_gui_runs.moc"

void TestRuns::loudnessCaptionSaysWhatItShows_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::newRow("en") << AppLanguage::en << u"Loudness (source)"_s << u"Loudness (output)"_s;
    QTest::newRow("ru") << AppLanguage::ru << u"Громкость (источник)"_s << u"Громкость (результат)"_s;
}

// After a run the rows hold the written outputs' readings, and the column's caption says so; once a
// file shows its source's reading again, the caption goes back.
void TestRuns::loudnessCaptionSaysWhatItShows()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, source);
    QFETCH(QString, output);

    LanguageManager::shared().setSelection(language);
    makeWindow({u"a_written.wav"_s, u"b_written.wav"_s});
    QCOMPARE(find<QLabel>(u"loudnessColumnCaption"_s)->text(), source);
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    wm->process();
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    QCOMPARE(vm->queue().at(0).measuredLUFS, std::optional<double>(-16.0));
    // The finished queue as its table shows it.
    QueueTableView table(wm);
    auto* caption = table.findChild<QLabel*>(u"loudnessColumnCaption"_s);
    QCOMPARE(caption->text(), output);
    vm->importURLs({QUrl::fromLocalFile(m_fixture.filePath(u"c.wav"_s))});
    QCOMPARE(caption->text(), source);
    LanguageManager::shared().setSelection(AppLanguage::en);
}
