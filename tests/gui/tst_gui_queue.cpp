#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "model/EngineLimits.h"
#include "text/L.h"
#include "theme/controls/SVElidedLabel.h"
#include "theme/controls/SVIconButton.h"
#include "theme/style/SVTheme.h"
#include "views/queue/ItemDetailView.h"
#include "views/queue/QueueListModel.h"
#include "views/queue/QueueRowDelegate.h"
#include "views/queue/QueueTableView.h"
#include "window/WindowModel.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// QTest::addColumn<AppLanguage>() and QFETCH pass the value through Qt's meta-type system, which
// has to know the enum. The macro belongs at global scope, ahead of the first use.
Q_DECLARE_METATYPE(AppLanguage)

namespace {

// Records the region of every paint of the widget it watches.
class PaintRecorder : public QObject {
public:
    // One bounding rectangle per paint event, oldest first, in the coordinates of the watched
    // widget.
    QList<QRect> regions;

protected:
    // Returning false lets the paint go on to the widget, so recording does not change what
    // appears on screen. The cast relies on the type check before it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            regions.append(static_cast<QPaintEvent*>(event)->region().boundingRect());
        }
        return false;
    }
};

} // namespace

class TestQueueTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void modelStaysConsistentThroughQueueChanges();
    void columnTexts_data();
    void columnTexts();
    void videoShowsItsTracks_data();
    void videoShowsItsTracks();
    void rowsExplainThemselves_data();
    void rowsExplainThemselves();
    void onlyMeasuredRowsSayAnalyzing();
    void oneStatusChangeTouchesOneRow();
    void spinningBadgesRepaintOnlyTheirOwnBadge();
    void rowPartsAndSelectAllAct();
    void removeMarkTurnsRedOnlyOverItsRow();
    void listTakesTheHeightItIsGiven();
    void detailSheet_data();
    void detailSheet();
    void detailSheetMeasurements();

private:
    BatchController* makeController();
    // The part is a pointer to a member of Columns, so one helper can click the check box, name,
    // status or remove area of a row.
    void clickRowPart(QueueTableView* table, int row, QRect QueueRowDelegate::Columns::*part);

    // The folder and the fakes; the tables here stand alone, over a controller and window model of their own.
    WindowFixture m_fixture;
    std::unique_ptr<BatchController> m_controller;
    std::unique_ptr<WindowModel> m_windowModel;
};

// Test mode points QStandardPaths at separate test locations, away from the user's own settings. A
// QSKIP raised here skips the whole class, not one test, since the size checks depend on known
// fonts.
void TestQueueTable::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (!GuiTestSupport::pinTestFonts()) {
        QSKIP("the DejaVu fonts (fonts-dejavu-core) are not installed");
    }
}

void TestQueueTable::init()
{
    QVERIFY(m_fixture.reset());
}

void TestQueueTable::cleanup()
{
    m_windowModel.reset();
    m_controller.reset();
    m_fixture.clear();
}

BatchController* TestQueueTable::makeController()
{
    m_windowModel.reset();
    m_controller = std::make_unique<BatchController>(m_fixture.services());
    m_windowModel = std::make_unique<WindowModel>(m_controller.get(), m_fixture.fakes.window());
    return m_controller.get();
}

void TestQueueTable::clickRowPart(QueueTableView* table, int row, QRect QueueRowDelegate::Columns::*part)
{
    QListView* list = table->listView();
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolling has to come before visualRect(), which answers in viewport coordinates for the
    // current scroll position; a row out of view would give a point outside the viewport.
    list->scrollTo(index);
    const QRect rect = QueueRowDelegate::columns(list->visualRect(index)).*part;
    // An item view takes its mouse events on the viewport, not on the view widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void TestQueueTable::modelStaysConsistentThroughQueueChanges()
{
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueListModel model(wm);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 6));
    QCOMPARE(model.rowCount(), 6);
    QTRY_VERIFY(!vm->isAnalyzing());
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path() + QStringLiteral("/more"), 2, QStringLiteral("mp3")));
    QCOMPARE(model.rowCount(), 8);

    wm->toggleSelection(vm->queue().at(1).id);
    wm->toggleSelection(vm->queue().at(2).id);
    wm->toggleSelection(vm->queue().at(5).id);
    QVERIFY(model.data(model.index(2), QueueListModel::SelectedRole).toBool());
    wm->removeSelected();
    QCOMPARE(model.rowCount(), 5);
    vm->removeItem(vm->queue().at(0).id);
    QCOMPARE(model.rowCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.data(model.index(row), QueueListModel::IdRole).toUuid(), vm->queue().at(row).id);
        QCOMPARE(model.data(model.index(row)).toString(), vm->queue().at(row).fileName());
    }
    vm->clearQueue();
    QCOMPARE(model.rowCount(), 0);
    QTRY_VERIFY(!vm->isAnalyzing());
}

void TestQueueTable::columnTexts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<double>>("loudness");
    QTest::addColumn<OutputFormatMode>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("loudnessText");
    QTest::addColumn<QString>("output");

    QTest::newRow("unmeasured") << "a.wav" << std::optional<double>() << OutputFormatMode::keepOriginal << "WAV"
                                << "—"
                                << "WAV";
    // The measured values are picked to show the rounding: -23.04 becomes -23.0, and -9.96 in the
    // next row carries over to -10.0. The rows without a value expect a dash.
    QTest::newRow("rounded to one decimal")
        << "b.wav" << std::optional<double>(-23.04) << OutputFormatMode::keepOriginal << "WAV"
        << "-23.0 LUFS"
        << "WAV";
    QTest::newRow("aif kept") << "c.aif" << std::optional<double>(-9.96) << OutputFormatMode::keepOriginal << "AIF"
                              << "-10.0 LUFS"
                              << "AIF";
    QTest::newRow("aif to mp3") << "c.aif" << std::optional<double>() << OutputFormatMode::mp3 << "AIF"
                                << "—"
                                << "MP3";
    QTest::newRow("m4a to caf") << "d.m4a" << std::optional<double>() << OutputFormatMode::caf << "M4A"
                                << "—"
                                << "CAF";
}

void TestQueueTable::columnTexts()
{
    QFETCH(QString, file);
    QFETCH(std::optional<double>, loudness);
    QFETCH(OutputFormatMode, mode);
    QFETCH(QString, source);
    QFETCH(QString, loudnessText);
    QFETCH(QString, output);

    if (loudness) {
        m_fixture.fakes.importer->measured = LoudnessMeasurement{*loudness, -1, 3, -30, 0};
    }
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueListModel model(wm);
    vm->importURLs({QUrl::fromLocalFile(m_fixture.filePath(file))});
    QTRY_VERIFY(!vm->isAnalyzing());
    ProcessingSettings settings = vm->settings();
    settings.outputFormatMode = mode;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    vm->setSettings(settings);
    QCOMPARE(changed.size(), mode == OutputFormatMode::keepOriginal ? 0 : 1);

    const QModelIndex index = model.index(0);
    QCOMPARE(index.data(QueueListModel::SourceLabelRole).toString(), source);
    QCOMPARE(index.data(QueueListModel::LoudnessTextRole).toString(), loudnessText);
    QCOMPARE(index.data(QueueListModel::OutputLabelRole).toString(), output);
}

void TestQueueTable::videoShowsItsTracks_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("secondTrack");
    // Written to audio files track by track, each track names its own.
    QTest::addColumn<QString>("secondFile");
    QTest::newRow("en") << AppLanguage::en << u"2 audio tracks"_s
                        << u"Track 2 (ger): -30.0 LUFS \u2192 -23.0 LUFS, true peak -2.5 dBTP"_s << QString();
    QTest::newRow("ru") << AppLanguage::ru << u"2 аудиодорожки"_s
                        << u"Дорожка 2 (ger): -30,0 LUFS \u2192 -23,0 LUFS, истинный пик -2,5 dBTP"_s << QString();
    QTest::newRow("en, a file per track")
        << AppLanguage::en << u"2 audio tracks"_s
        << u"Track 2 (ger): -30.0 LUFS \u2192 -23.0 LUFS, true peak -2.5 dBTP, film.track2.flac"_s
        << u"film.track2.flac"_s;
    QTest::newRow("ru, a file per track")
        << AppLanguage::ru << u"2 аудиодорожки"_s
        << u"Дорожка 2 (ger): -30,0 LUFS \u2192 -23,0 LUFS, истинный пик -2,5 dBTP, film.track2.flac"_s
        << u"film.track2.flac"_s;
}

// A video's format column counts its audio tracks, and its sheet gives each track's loudness as written.
void TestQueueTable::videoShowsItsTracks()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, count);
    QFETCH(QString, secondTrack);
    QFETCH(QString, secondFile);
    LanguageManager::shared().setSelection(language);
    TrackResult first;
    first.number = 1;
    first.language = u"eng"_s;
    first.originalLUFS = -20;
    TrackResult second = first;
    second.number = 2;
    second.language = u"ger"_s;
    second.originalLUFS = -30;
    m_fixture.fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    m_fixture.fakes.importer->measured->channels = 2;
    m_fixture.fakes.importer->measured->tracks = {first, second};
    makeController()->importURLs({QUrl::fromLocalFile(u"/films/film.mkv"_s)});
    QueueListModel model(m_windowModel.get());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0).data(QueueListModel::ChannelsTextRole).toString(), count);

    AudioFileItem item =
        AudioFileItem::make(QUrl::fromLocalFile(u"/films/film.mkv"_s), u"film.mkv"_s, SourceAudioFormat::mkv);
    item.measurement = m_fixture.fakes.importer->measured;
    ProcessingResult result;
    first.finalLUFS = -23;
    first.truePeak = -1.5;
    second.finalLUFS = -23;
    second.truePeak = -2.5;
    second.outputFileName = secondFile;
    result.tracks = {first, second};
    item.result = result;
    item.status = ProcessingStatus::done();
    ItemDetailView sheet(item);
    sheet.show();
    const QStringList lines = sheet.findChild<QLabel*>(u"measurementLabel"_s)->text().split(u'\n');
    QVERIFY2(lines.contains(secondTrack), qPrintable(lines.join(u'|')));
    QCOMPARE(sheet.height(), ItemDetailView::heightWithoutDetails + ItemDetailView::factsHeight(item, false));
}

void TestQueueTable::rowsExplainThemselves_data()
{
    QTest::addColumn<AppLanguage>("language");
    // One text for each of the channel counts 1, 2, 6 and 0 that the test hands out; a count of 0
    // is expected to give no text.
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("loudness");
    QTest::addColumn<QString>("caption");
    QTest::newRow("en") << AppLanguage::en << QStringList{u"mono"_s, u"stereo"_s, u"6 ch"_s, QString()}
                        << u"-23.0 LUFS"_s << u"Loudness (source)"_s;
    QTest::newRow("ru") << AppLanguage::ru << QStringList{u"моно"_s, u"стерео"_s, u"6 кан."_s, QString()}
                        << u"-23,0 LUFS"_s << u"Громкость (источник)"_s;
}

// Equal names from two albums differ by their folder; the source shows its channels; the loudness
// column says what it measures, with the language's decimal mark.
void TestQueueTable::rowsExplainThemselves()
{
    QFETCH(AppLanguage, language);
    QFETCH(QStringList, channels);
    QFETCH(QString, loudness);
    QFETCH(QString, caption);

    LanguageManager::shared().setSelection(language);
    m_fixture.fakes.importer->measured = LoudnessMeasurement{-23.04, -1, 3, -30, 0};
    m_fixture.fakes.importer->decorate = [](AudioFileItem& item, int index) {
        // Found in a folder the user gave, but the file given on its own (the last one).
        item.fromFolder = index < 3;
        item.measurement->channels = QList<int>{1, 2, 6, 0}.at(index);
    };
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueTableView table(wm);
    // Two flat album folders with the same track name, a box with discs, a file on its own.
    vm->importURLs({QUrl::fromLocalFile(u"/music/Album A/01 Intro.flac"_s),
                    QUrl::fromLocalFile(u"/music/Album B/01 Intro.flac"_s),
                    QUrl(u"file:///music/Box/CD1/02 Song.flac#CD1"_s), QUrl::fromLocalFile(u"/home/maria/take.wav"_s)});
    QueueListModel* model = table.model();
    QCOMPARE(model->rowCount(), 4);
    const QStringList folders{u"Album A"_s, u"Album B"_s, u"Box/CD1"_s, u"maria"_s};
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = model->index(row);
        QCOMPARE(index.data(QueueListModel::FolderRole).toString(), folders.at(row));
        QCOMPARE(index.data(QueueListModel::ChannelsTextRole).toString(), channels.at(row));
        QCOMPARE(index.data(QueueListModel::LoudnessTextRole).toString(), loudness);
    }
    QCOMPARE(model->index(0).data(Qt::DisplayRole), model->index(1).data(Qt::DisplayRole));
    auto* header = table.findChild<QLabel*>(u"loudnessColumnCaption"_s);
    QCOMPARE(header->text(), caption);
    // The caption fits its column, shown in capitals.
    QVERIFY2(header->fontMetrics().horizontalAdvance(caption.toUpper()) <= header->width(),
             qPrintable(QString::number(header->fontMetrics().horizontalAdvance(caption.toUpper()))));
}

// Of a run's files only those whose job has started say "Analyzing"; the rest say they wait.
void TestQueueTable::onlyMeasuredRowsSayAnalyzing()
{
    LanguageManager::shared().setSelection(AppLanguage::ru);
    m_fixture.fakes.analyzer->hold = true;
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueListModel model(wm);
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), EngineLimits::defaultJobs + 2));
    QTRY_COMPARE(std::count_if(
                     vm->queue().cbegin(), vm->queue().cend(),
                     [](const AudioFileItem& item) { return item.status.kind() == ProcessingStatus::Kind::analyzing; }),
                 qsizetype(EngineLimits::defaultJobs));
    int waiting = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const bool analyzing =
            index.data(QueueListModel::StatusKindRole).toInt() == static_cast<int>(ProcessingStatus::Kind::analyzing);
        QVERIFY(analyzing != index.data(QueueListModel::WaitingRole).toBool());
        waiting += index.data(QueueListModel::WaitingRole).toBool() ? 1 : 0;
    }
    QCOMPARE(waiting, 2);
    QCOMPARE(L::waitingForAnalysis(), u"В очереди"_s);
    // Stopped: nothing waits any more.
    vm->clearQueue();
    m_fixture.fakes.analyzer->hold = false;
    QTRY_VERIFY(!vm->isAnalyzing());
}

void TestQueueTable::oneStatusChangeTouchesOneRow()
{
    m_fixture.fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueTableView table(wm);
    table.resize(900, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 10000));
    QCOMPARE(table.model()->rowCount(), 10000);
    QVERIFY(table.listView()->uniformItemSizes());

    // One unmeasured item: only it goes through analysing and back.
    m_fixture.fakes.importer->measured.reset();
    QSignalSpy changed(table.model(), &QAbstractItemModel::dataChanged);
    vm->importURLs({QUrl::fromLocalFile(m_fixture.filePath(QStringLiteral("late.wav")))});
    QTRY_VERIFY(!vm->isAnalyzing());
    QVERIFY(changed.size() >= 2);
    for (const QList<QVariant>& signal : std::as_const(changed)) {
        QCOMPARE(signal.at(0).toModelIndex().row(), 10000);
        QCOMPARE(signal.at(1).toModelIndex().row(), 10000);
    }

    // A check box changes its row only.
    changed.clear();
    wm->toggleSelection(vm->queue().at(42).id);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 42);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 42);
}

void TestQueueTable::spinningBadgesRepaintOnlyTheirOwnBadge()
{
    m_fixture.fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    m_fixture.fakes.analyzer->hold = true;
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueTableView table(wm);
    table.resize(900, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 30));
    m_fixture.fakes.importer->measured.reset();
    vm->importURLs({QUrl::fromLocalFile(m_fixture.filePath(QStringLiteral("late.wav")))});
    QCOMPARE(vm->queue().last().status.kind(), ProcessingStatus::Kind::analyzing);

    QListView* list = table.listView();
    list->scrollToBottom();
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    list->viewport()->installEventFilter(&recorder);
    const QRect badge = QueueRowDelegate::columns(list->visualRect(table.model()->index(30))).status;
    QTRY_VERIFY(recorder.regions.size() >= 3);
    for (const QRect& region : std::as_const(recorder.regions)) {
        QVERIFY2(badge.contains(region), qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                                        .arg(region.x())
                                                        .arg(region.y())
                                                        .arg(region.width())
                                                        .arg(region.height())));
    }

    // Nothing spins once the analysis is over.
    m_fixture.fakes.analyzer->hold = false;
    QTRY_VERIFY(!vm->isAnalyzing());
    QTRY_VERIFY(!table.model()->hasSpinningRows());
    QTRY_VERIFY(!table.findChild<QTimer*>(QStringLiteral("spinTimer"))->isActive());
}

void TestQueueTable::rowPartsAndSelectAllAct()
{
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueTableView table(wm);
    connect(&table, &QueueTableView::toggleSelectRequested, wm, &WindowModel::toggleSelection);
    connect(&table, &QueueTableView::toggleSelectAllRequested, wm, &WindowModel::toggleSelectAll);
    connect(&table, &QueueTableView::removeRequested, vm, &BatchController::removeItem);
    QSignalSpy details(&table, &QueueTableView::detailsRequested);
    table.resize(900, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 4));
    auto* selectAll = table.findChild<SVIconButton*>(QStringLiteral("selectAllButton"));

    clickRowPart(&table, 0, &QueueRowDelegate::Columns::check);
    QCOMPARE(wm->selectedIDs(), QSet<QUuid>{vm->queue().at(0).id});
    QCOMPARE(selectAll->symbol(), QStringLiteral("square"));

    QTest::mouseClick(selectAll, Qt::LeftButton);
    QVERIFY(wm->allSelected());
    QCOMPARE(selectAll->symbol(), QStringLiteral("checkmark.square.fill"));
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QVERIFY(wm->selectedIDs().isEmpty());

    const QUuid second = vm->queue().at(1).id;
    clickRowPart(&table, 1, &QueueRowDelegate::Columns::name);
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first().first().toUuid(), second);
    QVERIFY(wm->selectedIDs().isEmpty());

    clickRowPart(&table, 1, &QueueRowDelegate::Columns::remove);
    QCOMPARE(vm->queue().size(), 3);
    QVERIFY(!vm->item(second));

    // The badges and the loudness are not buttons.
    clickRowPart(&table, 0, &QueueRowDelegate::Columns::status);
    QCOMPARE(vm->queue().size(), 3);
    QVERIFY(wm->selectedIDs().isEmpty());
    QCOMPARE(details.size(), 1);
}

namespace {
// Whether any pixel of `area` in `image` is close to `colour`.
bool showsColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds up the differences of the three channels, which tolerates slight blending. For
            // example, (200, 50, 50) against (203, 47, 54) differs by 3 + 3 + 4 = 10 and matches,
            // while a sum of 12 does not. The area has to lie within the image.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                12) {
                return true;
            }
        }
    }
    return false;
}
} // namespace

void TestQueueTable::removeMarkTurnsRedOnlyOverItsRow()
{
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueTableView table(wm);
    table.resize(900, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 3));
    QTRY_VERIFY(!vm->isAnalyzing());
    QListView* list = table.listView();
    auto removeMark = [list](int row) {
        return QueueRowDelegate::columns(list->visualRect(list->model()->index(row, 0))).remove;
    };

    // The pointer over the name of row 1 reddens that row's mark, no other.
    QTest::mouseMove(list->viewport(),
                     QueueRowDelegate::columns(list->visualRect(list->model()->index(1, 0))).name.center());
    QTRY_VERIFY(showsColour(list->viewport()->grab().toImage(), removeMark(1), SVTheme::error()));
    QImage image = list->viewport()->grab().toImage();
    QVERIFY(!showsColour(image, removeMark(0), SVTheme::error()));
    QVERIFY(!showsColour(image, removeMark(2), SVTheme::error()));

    QTest::mouseMove(list->viewport(),
                     QueueRowDelegate::columns(list->visualRect(list->model()->index(2, 0))).loudness.center());
    QTRY_VERIFY(showsColour(list->viewport()->grab().toImage(), removeMark(2), SVTheme::error()));
    QVERIFY(!showsColour(list->viewport()->grab().toImage(), removeMark(1), SVTheme::error()));
}

void TestQueueTable::listTakesTheHeightItIsGiven()
{
    BatchController* vm = makeController();
    WindowModel* wm = m_windowModel.get();
    QueueTableView table(wm);
    table.resize(900, table.sizeHint().height());
    table.show();
    auto* empty = table.findChild<QLabel*>(QStringLiteral("noFilesLabel"));
    QVERIFY(empty->isVisible());
    QVERIFY(!table.listView()->isVisible());
    // The empty line keeps 24 points above and below its text.
    QCOMPARE(empty->height(), empty->sizeHint().height());
    QCOMPARE(empty->y(), 24);
    QCOMPARE(empty->parentWidget()->height() - empty->height() - empty->y(), 24);

    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 3));
    QVERIFY(!empty->isVisible());
    // Never squeezed below its rows, up to a few.
    QCOMPARE(table.minimumSizeHint().height(), table.heightForRows(3));
    // The last row's separator ends where the rounded outline turns, not in the corner beyond it.
    QListView* list = table.listView();
    table.resize(900, table.heightForRows(3));
    QTRY_COMPARE(list->height(), 3 * QueueRowDelegate::rowHeight);
    QTRY_VERIFY(!list->mask().contains(QPoint(0, list->height() - 1)));
    QVERIFY(!list->mask().contains(QPoint(list->width() - 1, list->height() - 1)));
    QVERIFY(list->mask().contains(QPoint(list->width() / 2, list->height() - 1)));
    QVERIFY(list->mask().contains(QPoint(0, 0)));
    vm->importURLs(GuiTestSupport::audioURLs(m_fixture.path() + QStringLiteral("/b"), 40));
    QCOMPARE(table.minimumSizeHint().height(), table.heightForRows(QueueTableView::minimumVisibleRows));
    table.resize(900, table.heightForRows(12));
    QTRY_COMPARE(table.listView()->height(), 12 * QueueRowDelegate::rowHeight);
    QTRY_VERIFY(table.listView()->verticalScrollBar()->maximum() > 0);
    QTRY_VERIFY(!vm->isAnalyzing());
}

void TestQueueTable::detailSheet_data()
{
    QTest::addColumn<ProcessingStatus>("status");
    QTest::addColumn<std::optional<QString>>("details");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("symbol");

    const QString engineWords = QStringLiteral("Decoding a.wav: Invalid data found when processing input");
    QTest::newRow("failed with details")
        << ProcessingStatus::failed(JobError::damagedSource(engineWords)) << std::optional<QString>(engineWords)
        << QStringLiteral("Could not process “a.wav”.\nThe file may be damaged or use an unsupported codec.")
        << QStringLiteral("xmark.octagon");
    QTest::newRow("failed without details")
        << ProcessingStatus::failed(JobError::sourceMissing()) << std::optional<QString>()
        << QStringLiteral("Could not process “a.wav”.\nThe file is no longer there — it was moved, renamed or deleted.")
        << QStringLiteral("xmark.octagon");
    QTest::newRow("warning") << ProcessingStatus::warning() << std::optional<QString>() << L::peakLimitedWarning(-14)
                             << QStringLiteral("exclamationmark.triangle");
    QTest::newRow("done") << ProcessingStatus::done() << std::optional<QString>() << QStringLiteral("Done")
                          << QStringLiteral("info.circle");
    QTest::newRow("ready") << ProcessingStatus::ready() << std::optional<QString>() << QStringLiteral("Ready")
                           << QStringLiteral("info.circle");
}

void TestQueueTable::detailSheetMeasurements()
{
    AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(QStringLiteral("/music/a.wav")),
                                             QStringLiteral("a.wav"), SourceAudioFormat::wav);
    {
        // Each sheet is built from the item as it stands at that moment, so a new one is made
        // after every change to the item.
        ItemDetailView sheet(item);
        QVERIFY(!sheet.findChild<QLabel*>(QStringLiteral("measurementLabel")));
    }
    // Checks the rounding to one decimal: -20.04 gives -20.0, -3.06 gives -3.1 and 6.24 gives 6.2.
    // The last two fields do not appear in the label.
    item.measurement = LoudnessMeasurement{-20.04, -3.06, 6.24, -30.5, 6.0};
    {
        ItemDetailView sheet(item);
        auto* label = sheet.findChild<QLabel*>(QStringLiteral("measurementLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Source: -20.0 LUFS, true peak -3.1 dBTP, loudness range 6.2 LU"));
    }
    item.status = ProcessingStatus::done();
    // A result adds a second line below the source values, again rounded: -14.02 to -14.0 and
    // -1.16 to -1.2.
    ProcessingResult result;
    result.measuredLUFS = -14.02;
    result.measuredTruePeak = -1.16;
    item.result = result;
    ItemDetailView sheet(item);
    sheet.show();
    // Taller by the lines it holds beyond the message.
    QCOMPARE(sheet.height(), ItemDetailView::heightWithoutDetails + ItemDetailView::factsHeight(item, false));
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("measurementLabel"))->text(),
             QStringLiteral("Source: -20.0 LUFS, true peak -3.1 dBTP, loudness range 6.2 LU\n"
                            "Output, measured: -14.0 LUFS, true peak -1.2 dBTP"));
}

void TestQueueTable::detailSheet()
{
    QFETCH(ProcessingStatus, status);
    QFETCH(std::optional<QString>, details);
    QFETCH(QString, message);
    QFETCH(QString, symbol);

    AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(QStringLiteral("/music/a.wav")),
                                             QStringLiteral("a.wav"), SourceAudioFormat::wav);
    item.status = status;
    if (status.kind() == ProcessingStatus::Kind::warning) {
        ProcessingResult limited;
        limited.outcome = ProcessingOutcome::peakLimited;
        limited.warnings = {JobWarning::peakLimited(-14)};
        item.result = limited;
    }
    ItemDetailView sheet(item);
    sheet.show();
    QCOMPARE(sheet.width(), ItemDetailView::sheetWidth);
    QCOMPARE(sheet.height(), (details ? ItemDetailView::heightWithDetails : ItemDetailView::heightWithoutDetails) +
                                 ItemDetailView::factsHeight(item, false));
    // An unmeasured item shows its path and no planned gain.
    QVERIFY(!sheet.findChild<QLabel*>(QStringLiteral("plannedGainValue")));
    QCOMPARE(sheet.findChild<SVElidedLabel*>(QStringLiteral("fullPathValue"))->text(), QStringLiteral("/music/a.wav"));
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("messageLabel"))->text(), message);
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("statusIcon"))->property("symbol").toString(), symbol);

    auto* toggle = sheet.findChild<QToolButton*>(QStringLiteral("detailsToggle"));
    auto* well = sheet.findChild<QPlainTextEdit*>(QStringLiteral("detailsText"));
    QCOMPARE(toggle != nullptr, details.has_value());
    if (!details) {
        return;
    }
    QCOMPARE(toggle->text(), QStringLiteral("Details"));
    QVERIFY(!well->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(well->isVisible());
    QCOMPARE(well->toPlainText(), *details);
    QVERIFY(well->isReadOnly());
    QVERIFY(well->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!well->isVisible());
}

// Supplies main() with the application object that widgets need and runs the class. The moc output
// is included below because a class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestQueueTable)
#include "tst_gui_queue.moc"
