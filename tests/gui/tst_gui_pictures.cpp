#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "loudness/meter/LoudnessCurve.h"
#include "text/L.h"
#include "theme/style/SVTheme.h"
#include "views/main/BatchOverviewView.h"
#include "views/main/CompletionView.h"
#include "views/main/MainWindowView.h"
#include "views/main/ProcessingView.h"
#include "views/queue/ItemDetailView.h"
#include "views/queue/LoudnessCurveView.h"
#include "views/queue/QueueListModel.h"
#include "views/queue/QueueRowDelegate.h"
#include "window/WindowModel.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// The byte array takes a copy, so the vector can end here.
QByteArray bytesOf(const LoudnessCurve& curve)
{
    const std::vector<std::uint8_t> bytes = curve.toBytes();
    return {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())};
}

// Ten loud seconds, thirty quiet ones, ten loud.
LoudnessCurve dippedCurve()
{
    LoudnessCurve curve;
    for (int second = 1; second <= 50; ++second) {
        // One value per second: 1 to 10 are loud, 11 to 40 quiet and 41 to 50 loud again. The
        // hover test relies on these borders.
        curve.append(second > 10 && second <= 40 ? -40.0f : -12.0f);
    }
    curve.rangeLow = -40;
    curve.rangeHigh = -12;
    return curve;
}

// Every job reports the fraction the test has reached, in quarters, and answers at the fourth; a
// cancelled job ends at once.
class SteppedProcessor : public LoudnessProcessing {
public:
    std::atomic<int> quarters{0};

    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings&,
                                               const CancellationTokenPtr& cancellation,
                                               const JobProgress& progress = {}) const override
    {
        const AudioFileItem& item = job.item;
        [[maybe_unused]] const QUrl& destination = job.destination;
        int reported = -1;
        while (!cancellation->isCancelled()) {
            const int now = quarters.load();
            if (now != reported) {
                reported = now;
                progress(now / 4.0);
            }
            if (now >= 4) {
                ProcessingResult result;
                result.sourceFileName = item.fileName();
                result.outputFileName = destination.fileName();
                return result;
            }
            QThread::msleep(2);
        }
        return JobError::cancelled();
    }
};

// Measures each file in quarters the test sets, answering at the fourth.
class SteppedAnalyzer : public LoudnessAnalyzing {
public:
    std::atomic<int> quarters{0};

    Result<LoudnessMeasurement, JobError> analyze(const QUrl&, double, const AnalysisOptions&,
                                                  const CancellationTokenPtr& cancellation,
                                                  const JobProgress& progress = {}) const override
    {
        int reported = -1;
        while (!cancellation->isCancelled()) {
            const int now = quarters.load();
            if (now != reported) {
                reported = now;
                progress(now / 4.0);
            }
            if (now >= 4) {
                return LoudnessMeasurement{-20, -3, 5, -30, 0};
            }
            QThread::msleep(2);
        }
        return JobError::cancelled();
    }
};

} // namespace

// The loudness pictures and the live progress, as the window shows them.
class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void sheetDrawsTheCurveAndSavesIt();
    void outputCurveIsCheckedAgainstItsMeasurement_data();
    void outputCurveIsCheckedAgainstItsMeasurement();
    void overviewPlacesFilesAndOpensTheirSheet();
    void overviewDotsAreWalkedWithTheArrows();
    void processingBlockKeepsItsSlotsHeight();
    void completionMarksAndCountsFollowTheVerdicts();
    void progressMovesRowAndOverallBarsToTheEnd();
    void cancelStopsTheBars();
    void rowBarsFollowTheAnalysis();

private:
    // Without a processor the run uses the one from the fakes.
    void makeWindow(int files, std::shared_ptr<LoudnessProcessing> processor = {});
    // Each running file's bar on the processing screen, and its row's fraction in the queue model.
    QList<double> runningBars() const;
    QList<double> rowFractions() const;

    WindowFixture m_fixture;
};

void TestPictures::init()
{
    QVERIFY(m_fixture.reset());
}

void TestPictures::cleanup()
{
    m_fixture.clear();
}

void TestPictures::makeWindow(int files, std::shared_ptr<LoudnessProcessing> processor)
{
    m_fixture.fakes = FakeServices();
    // Measured as the sources would be: each its own loudness and range, the curve kept.
    m_fixture.fakes.importer->decorate = [](AudioFileItem& item, int index) {
        item.measurement =
            LoudnessMeasurement{-30.0 + 4 * index, -6, 3.0 + 2 * index, -40, 0, {}, bytesOf(dippedCurve())};
        item.measuredLUFS = item.measurement->inputI;
    };
    BatchControllerServices services = m_fixture.services();
    if (processor) {
        services.processingService = processor;
    }
    QVERIFY(m_fixture.open(QSize(980, 720), services, m_fixture.fakes.window()));
    m_fixture.chooseOutputFolder();
    m_fixture.window()->controller()->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), files));
    QCOMPARE(m_fixture.window()->controller()->queue().size(), files);
}

QList<double> TestPictures::runningBars() const
{
    QList<double> bars;
    const auto* screen = m_fixture.window()->findChild<ProcessingView*>(u"processingScreen"_s);
    if (!screen) {
        return bars;
    }
    for (const QProgressBar* bar : screen->findChildren<QProgressBar*>(u"runningFileProgress"_s)) {
        if (bar->isVisibleTo(screen)) {
            bars.append(double(bar->value()) / ProcessingView::barResolution);
        }
    }
    return bars;
}

QList<double> TestPictures::rowFractions() const
{
    QList<double> fractions;
    const auto* list = m_fixture.window()->findChild<QListView*>(u"queueList"_s);
    if (!list) {
        return fractions;
    }
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVariant fraction = model->index(row, 0).data(QueueListModel::ProgressRole);
        fractions.append(fraction.isValid() ? fraction.toDouble() : -1);
    }
    return fractions;
}

void TestPictures::sheetDrawsTheCurveAndSavesIt()
{
    makeWindow(1);
    BatchController* vm = m_fixture.window()->controller();
    // A click on the row's name opens its sheet.
    auto* list = m_fixture.window()->findChild<QListView*>(u"queueList"_s);
    const QRect name = QueueRowDelegate::columns(list->visualRect(list->model()->index(0, 0))).name;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, name.center());
    QTRY_VERIFY(m_fixture.window()->detailSheet());
    ItemDetailView* sheet = m_fixture.window()->detailSheet();
    QCOMPARE(sheet->item().id, vm->queue().first().id);
    LoudnessCurveView* curve = sheet->findChild<LoudnessCurveView*>(u"loudnessCurveView"_s);
    QVERIFY(curve && curve->isVisible());
    QVERIFY(curve->width() >= 480 && curve->height() >= 160);
    QVERIFY(sheet->width() >= curve->width() + 40);

    // The pointer over the quiet stretch and over the loud end says when and how loud.
    const QRectF area = curve->plot().plotArea(QRectF(curve->rect()));
    const auto xAt = [&area](double seconds) { return area.left() + seconds / 50.0 * area.width(); };
    const QPointF over(xAt(25.5), curve->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, over, curve->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(curve, &move);
    QCOMPARE(curve->hoverText(), u"0:26  -40.0 LUFS"_s);
    QCOMPARE(curve->hoverTextAt(xAt(45.5)), u"0:46  -12.0 LUFS"_s);
    QVERIFY(curve->hoverTextAt(area.left() - 5).isEmpty());

    // The theme's colours are the picture's, so the command line draws the same one.
    const LoudnessPlotColours plain = LoudnessPlotColours::dark();
    QCOMPARE(plain.background, SVTheme::panel2());
    QCOMPARE(plain.source, SVTheme::info());
    QCOMPARE(plain.output, SVTheme::gold());
    QCOMPARE(plain.ceiling, SVTheme::error());

    // Saved through the save panel; a place that cannot be written is said.
    const QString target = m_fixture.filePath(u"take01 picture.png"_s);
    m_fixture.fakes.panels->saveTarget = QUrl::fromLocalFile(target);
    QTest::mouseClick(sheet->findChild<QPushButton*>(u"savePictureButton"_s), Qt::LeftButton);
    QCOMPARE(m_fixture.fakes.panels->calls.last(), u"save:take01 loudness.png:png"_s);
    const QImage saved(target);
    QCOMPARE(saved.size(), QSize(720, 240));
    auto* error = sheet->findChild<QWidget*>(u"savePictureError"_s);
    QVERIFY(!error->isVisible());
    m_fixture.fakes.panels->saveTarget = QUrl::fromLocalFile(target + u"/under-a-file.png"_s);
    QVERIFY(!sheet->savePicture());
    QVERIFY(error->isVisible());
    sheet->close();
}

void TestPictures::outputCurveIsCheckedAgainstItsMeasurement_data()
{
    // An empty gain stands for a file that was not rendered, and an empty loudness for an output
    // that was not measured.
    QTest::addColumn<std::optional<double>>("appliedGain");
    QTest::addColumn<std::optional<double>>("measuredLUFS");
    QTest::addColumn<bool>("shifted");
    QTest::addColumn<bool>("disagrees");
    // The source is at -20 LUFS.
    QTest::newRow("not rendered") << std::optional<double>() << std::optional<double>() << false << false;
    // The source at -20 with 4 dB of gain should come out at -16. A measured -16.3 is only 0.3 LU
    // away and still agrees.
    QTest::newRow("where the curve says")
        << std::optional<double>(4.0) << std::optional<double>(-16.3) << true << false;
    // Here -15.4 is 0.6 LU from the expected -16, just over the limit of half an LU.
    QTest::newRow("off by more than half an LU")
        << std::optional<double>(4.0) << std::optional<double>(-15.4) << true << true;
    // The shifted curve can be drawn from the gain alone, but without a measurement there is
    // nothing to disagree with.
    QTest::newRow("output not measured") << std::optional<double>(4.0) << std::optional<double>() << true << false;
}

void TestPictures::outputCurveIsCheckedAgainstItsMeasurement()
{
    QFETCH(std::optional<double>, appliedGain);
    QFETCH(std::optional<double>, measuredLUFS);
    QFETCH(bool, shifted);
    QFETCH(bool, disagrees);
    auto item = AudioFileItem::make(QUrl::fromLocalFile(u"/a/take.wav"_s), u"take.wav"_s, SourceAudioFormat::wav);
    item.measurement = LoudnessMeasurement{-20, -6, 5, -30, 4, {}, bytesOf(dippedCurve())};
    // Without a gain the item gets no result at all, as before any run.
    if (appliedGain) {
        ProcessingResult result;
        result.appliedGain = appliedGain;
        result.measuredLUFS = measuredLUFS;
        item.result = result;
    }
    const auto data = LoudnessPlotData::forItem(item, -16, -1);
    QVERIFY(data);
    QCOMPARE(data->source, dippedCurve());
    QCOMPARE(data->expectedOutputLUFS().has_value(), shifted);
    if (shifted) {
        QCOMPARE(*data->expectedOutputLUFS(), -16.0);
    }
    QCOMPARE(data->outputDisagrees(), disagrees);
    // No curve kept (an engine without it, a damaged record): no picture.
    item.measurement->curve = "not a curve";
    QVERIFY(!LoudnessPlotData::forItem(item, -16, -1));
}

void TestPictures::overviewPlacesFilesAndOpensTheirSheet()
{
    makeWindow(3);
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    QTest::mouseClick(m_fixture.window()->findChild<QWidget*>(u"batchOverviewButton"_s), Qt::LeftButton);
    QTRY_VERIFY(m_fixture.window()->overviewSheet());
    auto* overview = m_fixture.window()->overviewSheet()->findChild<BatchOverviewView*>(u"batchOverviewView"_s);
    QVERIFY(overview);
    QTRY_VERIFY(overview->isVisible());
    QCOMPARE(overview->entries().size(), 3);
    for (const AudioFileItem& item : vm->queue()) {
        const auto centre = overview->dotCenter(item.id);
        QVERIFY(centre);
        QVERIFY(overview->rect().contains(centre->toPoint()));
        const QPointF value = overview->valueAt(*centre);
        QVERIFY2(std::abs(value.x() - item.measurement->inputI) < 0.01, qPrintable(item.fileName()));
        QVERIFY2(std::abs(value.y() - item.measurement->inputLRA) < 0.01, qPrintable(item.fileName()));
    }
    // The middle file's dot opens its own sheet in place of the overview.
    const AudioFileItem middle = vm->queue().at(1);
    QTest::mouseClick(overview, Qt::LeftButton, Qt::NoModifier, overview->dotCenter(middle.id)->toPoint());
    QTRY_VERIFY(m_fixture.window()->detailSheet());
    QCOMPARE(m_fixture.window()->detailSheet()->item().id, middle.id);
    QTRY_VERIFY(!m_fixture.window()->overviewSheet());
    m_fixture.window()->detailSheet()->close();
    QTRY_VERIFY(!m_fixture.window()->detailSheet());

    // On the completion screen the run's files are marked by outcome; a click opens the sheet too.
    m_fixture.fakes.processor->failure = std::nullopt;
    wm->process();
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    auto* completion = m_fixture.window()->findChild<CompletionView*>(u"completionScreen"_s);
    QTRY_VERIFY(completion && completion->overview()->isVisible());
    BatchOverviewView* done = completion->overview();
    QCOMPARE(done->entries().size(), 3);
    for (const BatchOverviewView::Entry& entry : done->entries()) {
        QCOMPARE(entry.mark, BatchOverviewView::Mark::reached);
    }
    const AudioFileItem last = vm->queue().at(2);
    QTest::mouseClick(done, Qt::LeftButton, Qt::NoModifier, done->dotCenter(last.id)->toPoint());
    QTRY_VERIFY(m_fixture.window()->detailSheet());
    QCOMPARE(m_fixture.window()->detailSheet()->item().id, last.id);
}

// Only a file that reached the target is drawn as reached; the completion screen counts each verdict apart.
void TestPictures::completionMarksAndCountsFollowTheVerdicts()
{
    using O = ProcessingOutcome;
    using M = BatchOverviewView::Mark;
    const QList<std::pair<O, M>> cases{{O::success, M::reached},
                                       {O::peakLimited, M::peakLimited},
                                       {O::offTarget, M::peakLimited},
                                       {O::albumTrack, M::measured},
                                       {O::failed, M::failed}};
    QList<AudioFileItem> items;
    for (const auto& [outcome, mark] : cases) {
        AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(u"/in/x.wav"_s), u"x.wav"_s, SourceAudioFormat::wav);
        item.measurement = LoudnessMeasurement{-20, -3, 5, -30, 0};
        ProcessingResult result;
        result.outcome = outcome;
        item.result = result;
        item.status =
            outcome == O::failed ? ProcessingStatus::failed(JobError::damagedSource(u"x"_s)) : ProcessingStatus::done();
        items.append(item);
    }
    const QList<BatchOverviewView::Entry> entries = BatchOverviewView::entriesFor(items);
    QCOMPARE(entries.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        QVERIFY2(entries.at(i).mark == cases.at(i).second, qPrintable(ProcessingOutcomes::rawValue(cases.at(i).first)));
    }

    CompletionView view;
    CompletionSummary summary;
    summary.totalProcessed = 6;
    summary.reachedTarget = 1;
    summary.albumTracks = 2;
    summary.offTarget = 1;
    summary.unmeasurable = 2;
    view.setSummary(summary);
    view.show();
    const auto line = [&view](const char* name) {
        auto* label = view.findChild<QLabel*>(QLatin1String(name));
        return label && label->isVisible() ? label->text() : QString();
    };
    QCOMPARE(line("reachedTargetLine"), L::reachedTarget(1));
    QCOMPARE(line("albumTracksLine"), L::albumTracksCount(2));
    QCOMPARE(line("offTargetLine"), L::offTargetCount(1));
    QCOMPARE(line("unmeasurableLine"), L::unmeasurableCount(2));
    QCOMPARE(line("peakLimitedLine"), QString());
}

void TestPictures::progressMovesRowAndOverallBarsToTheEnd()
{
    auto processor = std::make_shared<SteppedProcessor>();
    makeWindow(3, processor);
    WindowModel* wm = m_fixture.window()->model();
    wm->process();
    QTRY_COMPARE(wm->screenState(), AppScreenState::processing);
    auto* screen = m_fixture.window()->findChild<ProcessingView*>(u"processingScreen"_s);
    QVERIFY(screen);
    // All three run at once, each listed with its bar.
    QTRY_COMPARE(runningBars().size(), 3);
    QVERIFY(!m_fixture.window()->findChild<QWidget*>(u"currentFileName"_s)->isVisible());

    double lastOverall = 0;
    for (int quarter = 1; quarter <= 3; ++quarter) {
        processor->quarters = quarter;
        const double expected = quarter / 4.0;
        QTRY_COMPARE(runningBars(), QList<double>(3, expected));
        // Three files each at a quarter more: the overall bar moves by whole files' worth of quarters.
        QTRY_COMPARE(screen->overallFraction(), expected);
        QVERIFY(screen->overallFraction() >= lastOverall);
        lastOverall = screen->overallFraction();
    }
    processor->quarters = 4;
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    QCOMPARE(m_fixture.window()->runProgress().overall(), 1.0);
}

void TestPictures::cancelStopsTheBars()
{
    auto processor = std::make_shared<SteppedProcessor>();
    makeWindow(2, processor);
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    wm->process();
    QTRY_COMPARE(runningBars().size(), 2);
    processor->quarters = 2;
    QTRY_COMPARE(runningBars(), QList<double>(2, 0.5));
    auto* screen = m_fixture.window()->findChild<ProcessingView*>(u"processingScreen"_s);
    QTRY_COMPARE(screen->overallFraction(), 0.5);

    wm->cancelProcessing();
    QTRY_VERIFY(!vm->isProcessingRunActive());
    // The stopped files are no longer running, and the run's progress stays where it was.
    QTRY_VERIFY(m_fixture.window()->runProgress().running().isEmpty());
    QCOMPARE(m_fixture.window()->runProgress().overall(), 0.5);
    processor->quarters = 4;
    QCOMPARE(m_fixture.window()->runProgress().overall(), 0.5);
}

void TestPictures::rowBarsFollowTheAnalysis()
{
    auto analyzer = std::make_shared<SteppedAnalyzer>();
    m_fixture.fakes = FakeServices();
    BatchControllerServices services = m_fixture.services();
    services.analysisService = analyzer;
    QVERIFY(m_fixture.open(QSize(980, 720), services, m_fixture.fakes.window()));
    BatchController* vm = m_fixture.window()->controller();
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 2));
    QTRY_VERIFY(vm->isAnalyzing());
    for (int quarter = 1; quarter <= 3; ++quarter) {
        analyzer->quarters = quarter;
        QTRY_COMPARE(rowFractions(), QList<double>(2, quarter / 4.0));
    }
    analyzer->quarters = 4;
    QTRY_VERIFY(!vm->isAnalyzing());
    // Measured rows carry no bar.
    QCOMPARE(rowFractions(), QList<double>(2, -1));
}

// The tests defined after this line run as well, in the order in which the class declares them.
QTEST_MAIN(TestPictures)
// The arrows walk the dots from quiet to loud, stopping at the ends; Return opens the one reached.
void TestPictures::overviewDotsAreWalkedWithTheArrows()
{
    BatchOverviewView chart;
    const QUuid quiet = QUuid::createUuid();
    const QUuid middle = QUuid::createUuid();
    const QUuid loud = QUuid::createUuid();
    // Given in neither rising nor falling order of loudness, so walking from quiet to loud proves
    // that the chart sorts for itself.
    chart.setEntries({{loud, u"loud.wav"_s, -12, 4}, {quiet, u"quiet.wav"_s, -30, 8}, {middle, u"mid.wav"_s, -20, 2}},
                     -16);
    chart.resize(BatchOverviewView::minimumWidth, BatchOverviewView::minimumHeight);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QCOMPARE(chart.focusPolicy(), Qt::StrongFocus);
    chart.setFocus();
    QSignalSpy opened(&chart, &BatchOverviewView::detailsRequested);
    // Nothing has been reached yet, so Return must not open a sheet.
    QTest::keyClick(&chart, Qt::Key_Return);
    QCOMPARE(opened.count(), 0);
    // From no current dot, the first press goes to the quietest one.
    QTest::keyClick(&chart, Qt::Key_Right);
    QCOMPARE(chart.currentEntry(), std::optional<QUuid>(quiet));
    QTest::keyClick(&chart, Qt::Key_Right);
    QTest::keyClick(&chart, Qt::Key_Down);
    QTest::keyClick(&chart, Qt::Key_Right);
    // Only two dots lie beyond the quiet one, yet three keys were pressed. The walk must end on
    // the loud dot and not wrap round to the start.
    QCOMPARE(chart.currentEntry(), std::optional<QUuid>(loud));
    QTest::keyClick(&chart, Qt::Key_Left);
    QCOMPARE(chart.currentEntry(), std::optional<QUuid>(middle));
    QTest::keyClick(&chart, Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    // The signal carries the id of the current dot, the middle one after the step back.
    QCOMPARE(opened.at(0).at(0).value<QUuid>(), middle);
}

// As running files end, their slots keep their room: the overall bar and Cancel stay where they are.
void TestPictures::processingBlockKeepsItsSlotsHeight()
{
    ProcessingView view;
    view.resize(980, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Every call makes a new id, so the "c.wav" of the second list counts as another file than
    // that of the first.
    const auto file = [](const QString& name) { return ProcessingView::RunningFile{QUuid::createUuid(), name, 0.5}; };
    view.setRunningFiles({file(u"a.wav"_s), file(u"b.wav"_s), file(u"c.wav"_s)});
    // Lets the pending layout take place, since positions read before it would be out of date.
    QApplication::processEvents();
    // Searched without a name, so this takes the first push button the view has.
    auto* cancel = view.findChild<QPushButton*>();
    QVERIFY(cancel);
    const int cancelTop = cancel->mapTo(&view, QPoint(0, 0)).y();
    // From three files to one: if the emptied slots gave up their room, the button would move up.
    view.setRunningFiles({file(u"c.wav"_s)});
    QApplication::processEvents();
    QCOMPARE(cancel->mapTo(&view, QPoint(0, 0)).y(), cancelTop);
}

#include "tst_gui_pictures.moc"
