#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "theme/controls/SVCheckBox.h"
#include "theme/controls/SVElidedLabel.h"
#include "theme/style/SVTheme.h"
#include "views/main/FooterStatusBarView.h"
#include "views/main/MainWindowView.h"
#include "views/queue/ItemDetailView.h"
#include "views/queue/QueueRowDelegate.h"
#include "views/settings/SettingsPanelsView.h"
#include "window/WindowModel.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

// Lets the data tables hold a language as a typed column that QFETCH can read back.
Q_DECLARE_METATYPE(AppLanguage)

// The window driven from the keyboard: focus ring, tab order, the queue's
// keys and selection, the shortcuts and what the tooltips say.
class TestKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void focusRingShowsOnlyAfterKeyboardFocus();
    void tabOrderFollowsReadingOrder();
    void queueIsDrivenFromTheKeyboard();
    void modifierClicksExtendTheSelection();
    void shortcutsReachTheirActions();
    void tooltipsNameTheirKeysAndFiles();
    void disabledProcessSaysWhy();
    void russianPanelsFitSideBySideAt980();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs that test once
    // per row.
    void queueTakesTheHeight_data();
    void queueTakesTheHeight();
    void windowFitsSmallAndScaledScreens_data();
    void windowFitsSmallAndScaledScreens();

private:
    template <typename T> T* find(const QString& name) const { return m_fixture.find<T>(name); }
    void makeWindow(int width);
    void importMeasured(int count);
    // The queue's rows wholly inside both the list and the screen's visible area.
    int rowsInView() const;
    // Opens the settings panels when they are folded into their summary line.
    void openSettings();
    void setOutputFolder();
    QListView* list() const { return find<QListView>(u"queueList"_s); }
    QSet<int> selectedRows() const;
    // How many pixels of `image` are the accent colour.
    static int accentPixels(const QImage& image);

    WindowFixture m_fixture;
};

// Text widths decide most of the layout checked here, so without the pinned fonts the results
// would depend on the machine. A skip in initTestCase skips the whole test class.
void TestKeyboard::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (!GuiTestSupport::pinTestFonts()) {
        QSKIP("the DejaVu fonts (fonts-dejavu-core) are not installed");
    }
}

void TestKeyboard::init()
{
    QVERIFY(m_fixture.reset());
    makeWindow(980);
}

void TestKeyboard::makeWindow(int width)
{
    m_fixture.fakes = FakeServices();
    QVERIFY(m_fixture.open(QSize(width, 720)));
    QVERIFY(m_fixture.activate());
}

void TestKeyboard::cleanup()
{
    m_fixture.clear();
}

void TestKeyboard::importMeasured(int count)
{
    m_fixture.fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    m_fixture.window()->controller()->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), count));
    QCOMPARE(m_fixture.window()->controller()->queue().size(), count);
}

// The list sits inside a scrolling screen, so a row can be cut off by either. Both viewports are
// mapped to global coordinates and intersected; a row counts only if its full rectangle lies
// inside the result, and a half-visible one does not.
int TestKeyboard::rowsInView() const
{
    QListView* queue = list();
    const auto* screen = find<QAbstractScrollArea>(u"idleScreen"_s);
    const QRect visible = QRect(screen->viewport()->mapToGlobal(QPoint()), screen->viewport()->size())
                              .intersected(QRect(queue->viewport()->mapToGlobal(QPoint()), queue->viewport()->size()));
    int rows = 0;
    for (int row = 0; row < queue->model()->rowCount(); ++row) {
        const QRect rect = queue->visualRect(queue->model()->index(row, 0));
        if (visible.contains(QRect(queue->viewport()->mapToGlobal(rect.topLeft()), rect.size()))) {
            ++rows;
        }
    }
    return rows;
}

// The toggle also folds the panels, so it is clicked only when they are hidden. Calling this with
// the panels already open changes nothing.
void TestKeyboard::openSettings()
{
    auto* toggle = find<QPushButton>(u"settingsToggle"_s);
    if (toggle->isVisible() && !find<QWidget>(u"settingsPanels"_s)->isVisible()) {
        QTest::mouseClick(toggle, Qt::LeftButton);
    }
    QTRY_VERIFY(find<QWidget>(u"settingsPanels"_s)->isVisible());
}

void TestKeyboard::setOutputFolder()
{
    m_fixture.fakes.panels->destination = QUrl::fromLocalFile(m_fixture.filePath(u"out"_s));
    m_fixture.window()->model()->chooseOutputFolder();
    QVERIFY(m_fixture.window()->controller()->settings().outputFolderURL);
}

QSet<int> TestKeyboard::selectedRows() const
{
    QSet<int> rows;
    for (const QUuid& id : m_fixture.window()->model()->selectedIDs()) {
        rows.insert(m_fixture.window()->controller()->rowOf(id));
    }
    return rows;
}

// Each channel may differ from the theme's gold by up to 11, so slightly blended edge pixels still
// count.
int TestKeyboard::accentPixels(const QImage& image)
{
    int count = 0;
    const QColor gold = SVTheme::gold();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - gold.red()) < 12 && std::abs(pixel.green() - gold.green()) < 12 &&
                std::abs(pixel.blue() - gold.blue()) < 12) {
                ++count;
            }
        }
    }
    return count;
}

void TestKeyboard::focusRingShowsOnlyAfterKeyboardFocus()
{
    importMeasured(2);
    auto* addFiles = find<QPushButton>(u"addFilesButton"_s);
    QCOMPARE(accentPixels(addFiles->grab().toImage()), 0);

    // A click gives focus without the ring, as desktops do.
    m_fixture.fakes.panels->files = {};
    QTest::mouseClick(addFiles, Qt::LeftButton);
    QVERIFY(addFiles->hasFocus());
    QCOMPARE(accentPixels(addFiles->grab().toImage()), 0);

    // Tab moves on and shows the ring; the button it left loses it.
    QTest::keyClick(addFiles, Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused && focused != addFiles);
    const QImage ring = focused->grab().toImage();
    // Two points around the whole face: far more than a stray pixel of gold.
    QVERIFY2(accentPixels(ring) > 2 * (ring.width() + ring.height()), qPrintable(focused->objectName()));
    QCOMPARE(accentPixels(addFiles->grab().toImage()), 0);

    // Every kind of focusable control draws it: buttons, check boxes, drop-downs, number fields, the queue.
    for (const QString& name : {u"clearQueueButton"_s, u"normalizeCheckBox"_s, u"presetDropdown"_s, u"truePeakField"_s,
                                u"sampleRateControl"_s, u"languageMenu"_s}) {
        auto* widget = find<QWidget>(name);
        QVERIFY2(widget, qPrintable(name));
        widget->setFocus(Qt::TabFocusReason);
        QVERIFY(widget->hasFocus());
        QTRY_VERIFY2(accentPixels(widget->grab().toImage()) > widget->width(), qPrintable(name));
    }
    list()->setFocus(Qt::TabFocusReason);
    auto* table = find<QWidget>(u"queueTable"_s);
    QVERIFY(accentPixels(table->grab().toImage()) > table->width());

    // Back to the mouse: a clicked control shows no ring.
    QTest::mouseClick(addFiles, Qt::LeftButton);
    QVERIFY(addFiles->hasFocus());
    QCOMPARE(accentPixels(addFiles->grab().toImage()), 0);
}

void TestKeyboard::tabOrderFollowsReadingOrder()
{
    // A file queue, an output folder and open panels are needed first, because Tab skips controls
    // that are hidden or disabled. The Process button, for one, is disabled without the first two.
    importMeasured(2);
    setOutputFolder();
    openSettings();
    // From the first toolbar control, Tab visits every control once, in reading order.
    find<QWidget>(u"languageMenu"_s)->setFocus(Qt::TabFocusReason);
    QStringList visited{QApplication::focusWidget()->objectName()};
    // The walk normally ends on returning to the first control. The cap of 40 stops it if focus
    // never comes back; the expected order has 27 names, which leaves room for unnamed stops.
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (name == visited.first()) {
            break;
        }
        visited.append(name);
    }
    const QStringList expected{u"languageMenu"_s,         u"licensesButton"_s,        u"aboutButton"_s,
                               u"processButton"_s,        u"addFilesButton"_s,        u"addFolderButton"_s,
                               u"clearQueueButton"_s,     u"settingsToggle"_s,        u"tagModeSwitch"_s,
                               u"normalizeCheckBox"_s,    u"presetDropdown"_s,        u"deliverySpecDropdown"_s,
                               u"truePeakField"_s,        u"limitPeaksCheckBox"_s,    u"albumCheckBox"_s,
                               u"outputFormatDropdown"_s, u"bitDepthControl"_s,       u"sampleRateControl"_s,
                               u"dualMonoCheckBox"_s,     u"acceptDamagedCheckBox"_s, u"chooseFolderButton"_s,
                               u"revealCheckBox"_s,       u"skipUpToDateCheckBox"_s,  u"addPrefixCheckBox"_s,
                               u"selectAllButton"_s,      u"batchOverviewButton"_s,   u"queueList"_s};
    // Unnamed widgets may take focus along the way; only the order of the named ones is checked.
    QStringList named;
    for (const QString& name : std::as_const(visited)) {
        if (!name.isEmpty()) {
            named.append(name);
        }
    }
    // Joined into one string so that a failure prints both orders in full, not just the first
    // difference.
    QCOMPARE(named.join(u' '), expected.join(u' '));
}

void TestKeyboard::queueIsDrivenFromTheKeyboard()
{
    importMeasured(5);
    QListView* queue = list();
    queue->setFocus(Qt::TabFocusReason);
    QVERIFY(queue->hasFocus());
    QCOMPARE(queue->currentIndex().row(), 0);

    QTest::keyClick(queue, Qt::Key_Down);
    QCOMPARE(queue->currentIndex().row(), 1);
    QTest::keyClick(queue, Qt::Key_Space);
    QCOMPARE(selectedRows(), (QSet<int>{1}));
    QTest::keyClick(queue, Qt::Key_Space);
    QVERIFY(selectedRows().isEmpty());
    QTest::keyClick(queue, Qt::Key_Space);

    QTest::keyClick(queue, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(queue, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(queue->currentIndex().row(), 3);
    QCOMPARE(selectedRows(), (QSet<int>{1, 2, 3}));
    // Past the last row the cursor stays.
    QTest::keyClick(queue, Qt::Key_Down);
    QTest::keyClick(queue, Qt::Key_Down);
    QCOMPARE(queue->currentIndex().row(), 4);

    // A selected row is drawn highlighted: same stripe, different fill.
    const QImage rows = queue->viewport()->grab().toImage();
    const int probeX = QueueRowDelegate::columns(queue->visualRect(queue->model()->index(0, 0))).name.right() - 2;
    auto rowColour = [&](int row) {
        return rows.pixelColor(probeX, queue->visualRect(queue->model()->index(row, 0)).top() + 3);
    };
    QVERIFY(rowColour(2) != rowColour(0));
    QVERIFY(rowColour(2) != rowColour(4));
    QCOMPARE(rowColour(0), rowColour(4));

    // Return opens the sheet of the current row.
    QTest::keyClick(queue, Qt::Key_Up);
    QCOMPARE(queue->currentIndex().row(), 3);
    QTest::keyClick(queue, Qt::Key_Return);
    QTRY_VERIFY(m_fixture.window()->detailSheet());
    QCOMPARE(m_fixture.window()->detailSheet()->item().id, m_fixture.window()->controller()->queue().at(3).id);
    m_fixture.window()->detailSheet()->close();
    QTRY_VERIFY(!m_fixture.window()->detailSheet());
    m_fixture.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_fixture.window()));

    // Delete removes the selected rows.
    queue->setFocus(Qt::TabFocusReason);
    QTest::keyClick(queue, Qt::Key_Delete);
    QCOMPARE(m_fixture.window()->controller()->queue().size(), 2);
    QVERIFY(m_fixture.window()->model()->selectedIDs().isEmpty());
}

void TestKeyboard::modifierClicksExtendTheSelection()
{
    importMeasured(6);
    QListView* queue = list();
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect rowRect = queue->visualRect(queue->model()->index(row, 0));
        QTest::mouseClick(queue->viewport(), Qt::LeftButton, modifiers,
                          QueueRowDelegate::columns(rowRect).name.center());
    };
    click(1, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (QSet<int>{1}));
    click(4, Qt::ShiftModifier);
    QCOMPARE(selectedRows(), (QSet<int>{1, 2, 3, 4}));
    click(2, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (QSet<int>{1, 3, 4}));
    // Neither modifier click opened a sheet.
    QVERIFY(!m_fixture.window()->detailSheet());
    // A plain click on the name still opens it.
    click(0, Qt::NoModifier);
    QTRY_VERIFY(m_fixture.window()->detailSheet());
}

void TestKeyboard::shortcutsReachTheirActions()
{
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    QTest::keyClick(m_fixture.window(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_fixture.fakes.panels->filePanelCalls, 1);
    QTest::keyClick(m_fixture.window(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_fixture.fakes.panels->folderPanelCalls, 1);

    importMeasured(3);
    QTest::keyClick(m_fixture.window(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(wm->allSelected());
    // Ctrl+A selects; a second press leaves all selected.
    QTest::keyClick(m_fixture.window(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(wm->allSelected());
    wm->toggleSelection(vm->queue().at(0).id);
    QTest::keyClick(m_fixture.window(), Qt::Key_Delete);
    QCOMPARE(vm->queue().size(), 1);

    // Inside a text field Delete and Ctrl+A stay the field's own.
    importMeasured(3);
    wm->toggleSelection(vm->queue().at(0).id);
    auto* prefix = find<QLineEdit>(u"prefixField"_s);
    vm->setSettings([&] {
        ProcessingSettings settings = vm->settings();
        settings.addPrefix = true;
        settings.prefix = u"ab"_s;
        return settings;
    }());
    prefix->setFocus();
    prefix->setCursorPosition(0);
    QTest::keyClick(prefix, Qt::Key_Delete);
    QCOMPARE(prefix->text(), u"b"_s);
    QCOMPARE(vm->queue().size(), 3);

    setOutputFolder();
    QTest::keyClick(m_fixture.window(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(m_fixture.fakes.support->shown, 1);
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);

    // Ctrl+Q closes the window when nothing runs.
    QTest::keyClick(m_fixture.window(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!m_fixture.window()->isVisible());
}

void TestKeyboard::tooltipsNameTheirKeysAndFiles()
{
    importMeasured(2);
    QVERIFY(find<QPushButton>(u"addFilesButton"_s)->toolTip().contains(u"Ctrl+O"_s));
    QVERIFY(find<QPushButton>(u"addFolderButton"_s)->toolTip().contains(u"Ctrl+Shift+O"_s));
    QVERIFY(find<QWidget>(u"selectAllButton"_s)->toolTip().contains(u"Ctrl+A"_s));
    QVERIFY(find<QPushButton>(u"removeSelectedButton"_s)->toolTip().contains(u"Del"_s));
    setOutputFolder();
    QVERIFY(find<QPushButton>(u"processButton"_s)->toolTip().contains(u"Ctrl+Return"_s));

    // The row's remove button names its file.
    QListView* queue = list();
    const QModelIndex second = queue->model()->index(1, 0);
    const QPoint onRemove = QueueRowDelegate::columns(queue->visualRect(second)).remove.center();
    QHelpEvent help(QEvent::ToolTip, onRemove, queue->viewport()->mapToGlobal(onRemove));
    QApplication::sendEvent(queue->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(),
                 L::removeFromQueue() + u": "_s + m_fixture.window()->controller()->queue().at(1).fileName());
}

// Steps through the states in order: no files, then files without a folder, then ready. The
// tooltip and the footer must give the same reason each time, and the footer falls silent once
// nothing is missing.
void TestKeyboard::disabledProcessSaysWhy()
{
    auto* process = find<QPushButton>(u"processButton"_s);
    auto* footer = find<FooterStatusBarView>(u"footerStatusBar"_s);
    QVERIFY(!process->isEnabled());
    QCOMPARE(process->toolTip(), L::processNeedsReadyFiles());
    QCOMPARE(footer->noteText(), L::processNeedsReadyFiles());

    importMeasured(2);
    QVERIFY(!process->isEnabled());
    QCOMPARE(process->toolTip(), L::processNeedsOutputFolder());
    QCOMPARE(footer->noteText(), L::processNeedsOutputFolder());

    setOutputFolder();
    QVERIFY(process->isEnabled());
    QVERIFY(footer->noteText().isEmpty());
}

void TestKeyboard::russianPanelsFitSideBySideAt980()
{
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        LanguageManager::shared().setSelection(language);
        makeWindow(980);
        importMeasured(3);
        openSettings();
        auto* panels = find<SettingsPanelsView>(u"settingsPanels"_s);
        QTRY_VERIFY(panels->width() > 0);
        QVERIFY2(!panels->isStacked(),
                 qPrintable(AppLanguages::rawValue(language) + u' ' + QString::number(panels->rowWidth()) + u' ' +
                            QString::number(panels->width())));
        // The queue stays close under the panels, not a screen lower (the Output panel's skip box
        // takes two lines in Russian, the Level panel has its limiter row, the mode switch its own row above).
        const QWidget* table = find<QWidget>(u"queueTable"_s);
        QVERIFY2(table->mapTo(m_fixture.window(), QPoint()).y() < 680,
                 qPrintable(QString::number(table->mapTo(m_fixture.window(), QPoint()).y())));
        if (language == AppLanguage::ru) {
            auto* reveal = find<SVCheckBox>(u"revealCheckBox"_s);
            QCOMPARE(reveal->labelLineCount(), 2);
        }
        // The toolbar's counter is never cut; the subtitle gives way.
        auto* status = find<SVElidedLabel>(u"statusText"_s);
        QCOMPARE(status->displayedText(), status->text());
        m_fixture.window()->resize(900, 720);
        QTRY_COMPARE(m_fixture.window()->width(), 900);
        QCOMPARE(status->displayedText(), status->text());
    }
}

// The two heights fall on either side of the point where the panels start out open: folded at 720,
// shown at 1000.
void TestKeyboard::queueTakesTheHeight_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QSize>("size");
    QTest::newRow("en 980x720") << AppLanguage::en << QSize(980, 720);
    QTest::newRow("ru 980x720") << AppLanguage::ru << QSize(980, 720);
    QTest::newRow("en 1600x1000") << AppLanguage::en << QSize(1600, 1000);
    QTest::newRow("ru 1600x1000") << AppLanguage::ru << QSize(1600, 1000);
}

// The queue shows at least five rows wherever the window opens, and every height the rest leaves.
void TestKeyboard::queueTakesTheHeight()
{
    QFETCH(AppLanguage, language);
    QFETCH(QSize, size);

    LanguageManager::shared().setSelection(language);
    makeWindow(size.width());
    m_fixture.window()->resize(size);
    QTRY_COMPARE(m_fixture.window()->size(), size);
    setOutputFolder();
    // Empty: the drop zone in full and the empty queue's line in view, the panels too where there is room.
    QVERIFY(find<QWidget>(u"selectFilesButton"_s)->isVisible());
    QTRY_COMPARE(find<QWidget>(u"settingsPanels"_s)->isVisible(), size.height() >= 1000);
    const auto* screen = find<QAbstractScrollArea>(u"idleScreen"_s);
    auto* empty = find<QWidget>(u"noFilesLabel"_s);
    QVERIFY(screen->viewport()->rect().contains(QRect(empty->mapTo(screen->viewport(), QPoint()), empty->size())));

    importMeasured(40);
    QTRY_VERIFY(rowsInView() >= 5);
    // The import zone is a strip, and the queue reaches down to the screen's bottom margin.
    QVERIFY(find<QWidget>(u"importDropZone"_s)->height() < 130);
    const QWidget* table = find<QWidget>(u"queueTable"_s);
    const int tableBottom = table->mapTo(screen->viewport(), QPoint(0, table->height())).y();
    QVERIFY2(std::abs(screen->viewport()->height() - 20 - tableBottom) <= 1, qPrintable(QString::number(tableBottom)));
    const int shown = rowsInView();

    // The summary line says what the folded panels hold and opens them; the queue then gives way.
    auto* toggle = find<QPushButton>(u"settingsToggle"_s);
    QVERIFY(toggle->isVisible());
    QVERIFY(toggle->text().contains(language == AppLanguage::ru ? u"-1,0 dBTP"_s : u"-1.0 dBTP"_s));
    const bool wasOpen = find<QWidget>(u"settingsPanels"_s)->isVisible();
    QCOMPARE(wasOpen, size.height() >= 1000);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_COMPARE(find<QWidget>(u"settingsPanels"_s)->isVisible(), !wasOpen);
    QTRY_VERIFY(wasOpen ? rowsInView() > shown : rowsInView() < shown);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_COMPARE(find<QWidget>(u"settingsPanels"_s)->isVisible(), wasOpen);
    QTRY_COMPARE(rowsInView(), shown);
}

// "available" is the free area handed to the window and "size" the largest window expected in it.
// The 980 by 720 default is cut down in each direction that lacks room, so 1093 by 580 gives 980
// by 580.
void TestKeyboard::windowFitsSmallAndScaledScreens_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::newRow("roomy screen") << QRect(0, 0, 1920, 1040) << QSize(980, 720);
    // 1366x768 at 1.25, less a panel: 1093x580 logical.
    QTest::newRow("1366x768 at 1.25") << QRect(0, 34, 1093, 580) << QSize(980, 580);
    // 1600x1000 at 2, less a panel: 800x470 logical.
    QTest::newRow("1600x1000 at 2") << QRect(0, 30, 800, 470) << QSize(800, 470);
}

// The window opens inside the screen's free area with the Process button on it, and scrolls what does not fit.
void TestKeyboard::windowFitsSmallAndScaledScreens()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);

    m_fixture.fakes = FakeServices();
    QVERIFY(m_fixture.openWithin(available));
    // The frame included: the title bar never leaves the screen either.
    QTRY_VERIFY(available.contains(m_fixture.window()->frameGeometry()));
    QVERIFY(size.width() - m_fixture.window()->width() <= 8 && size.height() - m_fixture.window()->height() <= 8);
    QVERIFY(m_fixture.window()->minimumWidth() <= std::min(800, available.width()));
    QVERIFY(m_fixture.window()->minimumHeight() <= std::min(560, available.height()));
    setOutputFolder();
    importMeasured(12);

    for (const QSize& shape : {m_fixture.window()->size(), QSize(800, std::min(560, m_fixture.window()->height()))}) {
        m_fixture.window()->resize(shape);
        QTRY_COMPARE(m_fixture.window()->size(), shape);
        auto* process = find<QPushButton>(u"processButton"_s);
        QVERIFY(
            m_fixture.window()->rect().contains(QRect(process->mapTo(m_fixture.window(), QPoint()), process->size())));
        // What does not fit scrolls: the last control is reachable, never cut off.
        openSettings();
        auto* screen = find<QScrollArea>(u"idleScreen"_s);
        auto* prefix = find<QWidget>(u"addPrefixCheckBox"_s);
        screen->ensureWidgetVisible(prefix);
        QVERIFY(
            screen->viewport()->rect().contains(QRect(prefix->mapTo(screen->viewport(), QPoint()), prefix->size())));
        screen->ensureWidgetVisible(list());
        QVERIFY(rowsInView() >= 1);
    }
}

// Generates main() for this class. The .moc file is included here since the class and its slots
// are declared in this .cpp file.
QTEST_MAIN(TestKeyboard)
#include "tst_gui_keyboard.moc"
