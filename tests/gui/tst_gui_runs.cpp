#include "GuiTestSupport.h"
#include "ServiceFakes.h"

#include "controller/MainViewModel.h"
#include "views/CompletionView.h"
#include "views/ItemDetailView.h"
#include "views/MainWindowView.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each file's outcome follows its name: "hold" renders until cancelled,
// "broken" fails, "limited" is held back by the ceiling.
class ScriptedProcessor : public LoudnessProcessing {
public:
    Result<ProcessingResult, ProcessingFailure> process(const AudioFileItem& item, const QUrl& destination,
                                                        const OutputEncoding&, const ProcessingSettings&,
                                                        const CancellationTokenPtr& cancellation) const override
    {
        const QString name = item.fileName();
        while (name.contains(u"hold"_s) && !cancellation->isCancelled()) {
            QThread::msleep(5);
        }
        if (cancellation->isCancelled()) {
            return ProcessingFailure(ProcessingError::cancelled());
        }
        if (name.contains(u"broken"_s)) {
            return ProcessingFailure(ProcessingError::analysisFailed(u"no audio stream"_s));
        }
        ProcessingResult result;
        result.sourceFileName = name;
        result.outputFileName = destination.fileName();
        if (name.contains(u"limited"_s)) {
            result.outcome = ProcessingOutcome::peakLimited;
            result.warningMessage = u"Limited by the ceiling"_s;
        }
        return result;
    }
};

// Run states as the window shows them: what the completion screen lists, and
// what closing the window during a run does.
class TestRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void completionListsFailedAndWarnedFiles();
    void closingDuringARunAsksFirst_data();
    void closingDuringARunAsksFirst();

private:
    template <typename T> T* find(const QString& name) const { return m_window->findChild<T*>(name); }
    void makeWindow(const QStringList& names);

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeServices m_fakes;
    std::unique_ptr<MainWindowView> m_window;
};

void TestRuns::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestRuns::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    installTestLanguage(m_dir->path());
}

void TestRuns::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void TestRuns::makeWindow(const QStringList& names)
{
    m_fakes = FakeServices();
    m_fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    MainViewModelServices services = m_fakes.make(m_dir->filePath(u"store.ini"_s));
    services.processingService = std::make_shared<ScriptedProcessor>();
    m_window = std::make_unique<MainWindowView>(services);
    m_window->resize(980, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_fakes.panels->destination = QUrl::fromLocalFile(m_dir->filePath(u"out"_s));
    m_window->viewModel()->chooseOutputFolder();
    QList<QUrl> urls;
    for (const QString& name : names) {
        urls.append(QUrl::fromLocalFile(m_dir->filePath(name)));
    }
    m_window->viewModel()->importURLs(urls);
    QCOMPARE(m_window->viewModel()->queue().size(), names.size());
}

void TestRuns::completionListsFailedAndWarnedFiles()
{
    QStringList names{u"fine.wav"_s};
    for (int i = 1; i <= 4; ++i) {
        names << u"take%1_broken.wav"_s.arg(i) << u"take%1_limited.wav"_s.arg(i);
    }
    makeWindow(names);
    MainViewModel* vm = m_window->viewModel();
    vm->process();
    QTRY_COMPARE(vm->screenState(), AppScreenState::completed);

    auto* list = find<QListWidget>(u"attentionList"_s);
    QVERIFY(list && list->isVisible());
    // Every failed and warned file, in queue order, with its one-line reason; the fine one is not there.
    QCOMPARE(list->count(), 8);
    QVERIFY(list->item(0)->text().startsWith(u"take1_broken.wav — "_s));
    QCOMPARE(list->item(0)->text(), u"take1_broken.wav — "_s + vm->queue().at(1).status.message());
    QCOMPARE(list->item(1)->text(), u"take1_limited.wav — Limited by the ceiling"_s);
    // A handful in view, the rest scroll.
    QCOMPARE(list->height(), CompletionView::attentionVisibleRows * CompletionView::attentionRowHeight + 2);

    // A click opens the file's sheet with the details.
    const QRect second = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTRY_VERIFY(m_window->detailSheet());
    QCOMPARE(m_window->detailSheet()->item().fileName(), u"take2_broken.wav"_s);
    QVERIFY(m_window->detailSheet()->item().errorDetails);
    m_window->detailSheet()->close();
    QTRY_VERIFY(!m_window->detailSheet());

    // A batch with nothing to report shows no list.
    vm->startNewBatch();
    vm->importURLs({QUrl::fromLocalFile(m_dir->filePath(u"clean.wav"_s))});
    vm->process();
    QTRY_COMPARE(vm->screenState(), AppScreenState::completed);
    QVERIFY(!find<QListWidget>(u"attentionList"_s)->isVisible());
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
    MainViewModel* vm = m_window->viewModel();
    int asked = 0;
    m_window->setQuitConfirmation([&asked, stop] {
        ++asked;
        return stop;
    });
    vm->process();
    QCOMPARE(vm->screenState(), AppScreenState::processing);

    m_window->close();
    QCOMPARE(asked, 1);
    QCOMPARE(m_window->isVisible(), !stop);
    if (!stop) {
        // The run goes on untouched.
        QVERIFY(vm->isProcessingRunActive());
        QCOMPARE(vm->screenState(), AppScreenState::processing);
        return;
    }
    // Stopped: the renders end, nothing completes, no support window.
    QTRY_VERIFY(!vm->isProcessingRunActive());
    QCOMPARE(m_fakes.support->shown, 0);
    QVERIFY(vm->screenState() != AppScreenState::completed);

    // Without a run the window closes without asking.
    m_window->show();
    m_window->close();
    QCOMPARE(asked, 1);
    QVERIFY(!m_window->isVisible());
}

QTEST_MAIN(TestRuns)
#include "tst_gui_runs.moc"
