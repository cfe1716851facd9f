#include "GuiTestSupport.h"
#include "ServiceFakes.h"

#include "controller/MainViewModel.h"
#include "text/L.h"
#include "theme/SVCheckBox.h"
#include "theme/SVElidedLabel.h"
#include "theme/SVTheme.h"
#include "views/FooterStatusBarView.h"
#include "views/ItemDetailView.h"
#include "views/MainWindowView.h"
#include "views/QueueRowDelegate.h"
#include "views/SettingsPanelsView.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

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

private:
    template <typename T> T* find(const QString& name) const { return m_window->findChild<T*>(name); }
    void makeWindow(int width);
    void importMeasured(int count);
    void setOutputFolder();
    QListView* list() const { return find<QListView>(u"queueList"_s); }
    QSet<int> selectedRows() const;
    // How many pixels of `image` are the accent colour.
    static int accentPixels(const QImage& image);

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeServices m_fakes;
    std::unique_ptr<MainWindowView> m_window;
};

void TestKeyboard::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestKeyboard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    installTestLanguage(m_dir->path());
    makeWindow(980);
}

void TestKeyboard::makeWindow(int width)
{
    m_window.reset();
    m_fakes = FakeServices();
    m_window = std::make_unique<MainWindowView>(m_fakes.make(m_dir->filePath(u"store.ini"_s)));
    m_window->resize(width, 720);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestKeyboard::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void TestKeyboard::importMeasured(int count)
{
    m_fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    m_window->viewModel()->importURLs(GuiTestSupport::audioURLs(m_dir->path(), count));
    QCOMPARE(m_window->viewModel()->queue().size(), count);
}

void TestKeyboard::setOutputFolder()
{
    m_fakes.panels->destination = QUrl::fromLocalFile(m_dir->filePath(u"out"_s));
    m_window->viewModel()->chooseOutputFolder();
    QVERIFY(m_window->viewModel()->settings().outputFolderURL);
}

QSet<int> TestKeyboard::selectedRows() const
{
    QSet<int> rows;
    for (const QUuid& id : m_window->viewModel()->selectedIDs()) {
        rows.insert(m_window->viewModel()->rowOf(id));
    }
    return rows;
}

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
    m_fakes.panels->files = {};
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
    importMeasured(2);
    setOutputFolder();
    // From the first toolbar control, Tab visits every control once, in reading order.
    find<QWidget>(u"languageMenu"_s)->setFocus(Qt::TabFocusReason);
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (name == visited.first()) {
            break;
        }
        visited.append(name);
    }
    const QStringList expected{u"languageMenu"_s,      u"licensesButton"_s,       u"aboutButton"_s,
                               u"processButton"_s,     u"addFilesButton"_s,       u"addFolderButton"_s,
                               u"clearQueueButton"_s,  u"tagModeSwitch"_s,        u"normalizeCheckBox"_s,
                               u"presetDropdown"_s,    u"truePeakField"_s,        u"limitPeaksCheckBox"_s,
                               u"albumCheckBox"_s,     u"outputFormatDropdown"_s, u"bitDepthControl"_s,
                               u"sampleRateControl"_s, u"dualMonoCheckBox"_s,     u"chooseFolderButton"_s,
                               u"revealCheckBox"_s,    u"skipUpToDateCheckBox"_s, u"addPrefixCheckBox"_s,
                               u"queueList"_s};
    QStringList named;
    for (const QString& name : std::as_const(visited)) {
        if (!name.isEmpty()) {
            named.append(name);
        }
    }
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
    QTRY_VERIFY(m_window->detailSheet());
    QCOMPARE(m_window->detailSheet()->item().id, m_window->viewModel()->queue().at(3).id);
    m_window->detailSheet()->close();
    QTRY_VERIFY(!m_window->detailSheet());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    // Delete removes the selected rows.
    queue->setFocus(Qt::TabFocusReason);
    QTest::keyClick(queue, Qt::Key_Delete);
    QCOMPARE(m_window->viewModel()->queue().size(), 2);
    QVERIFY(m_window->viewModel()->selectedIDs().isEmpty());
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
    QVERIFY(!m_window->detailSheet());
    // A plain click on the name still opens it.
    click(0, Qt::NoModifier);
    QTRY_VERIFY(m_window->detailSheet());
}

void TestKeyboard::shortcutsReachTheirActions()
{
    MainViewModel* vm = m_window->viewModel();
    QTest::keyClick(m_window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_fakes.panels->filePanelCalls, 1);
    QTest::keyClick(m_window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_fakes.panels->folderPanelCalls, 1);

    importMeasured(3);
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(vm->allSelected());
    // Ctrl+A selects; a second press leaves all selected.
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(vm->allSelected());
    vm->toggleSelection(vm->queue().at(0).id);
    QTest::keyClick(m_window.get(), Qt::Key_Delete);
    QCOMPARE(vm->queue().size(), 1);

    // Inside a text field Delete and Ctrl+A stay the field's own.
    importMeasured(3);
    vm->toggleSelection(vm->queue().at(0).id);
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
    QTest::keyClick(m_window.get(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(m_fakes.support->shown, 1);
    QTRY_COMPARE(vm->screenState(), AppScreenState::completed);

    // Ctrl+Q closes the window when nothing runs.
    QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!m_window->isVisible());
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
    QTRY_COMPARE(QToolTip::text(), L::removeFromQueue() + u": "_s + m_window->viewModel()->queue().at(1).fileName());
}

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
        auto* panels = find<SettingsPanelsView>(u"settingsPanels"_s);
        QTRY_VERIFY(panels->width() > 0);
        QVERIFY2(!panels->isStacked(),
                 qPrintable(AppLanguages::rawValue(language) + u' ' + QString::number(panels->rowWidth()) + u' ' +
                            QString::number(panels->width())));
        // The queue stays close under the panels, not a screen lower (the Output panel's skip box
        // takes two lines in Russian, the Level panel has its limiter row, the mode switch its own row above).
        const QWidget* table = find<QWidget>(u"queueTable"_s);
        QVERIFY2(table->mapTo(m_window.get(), QPoint()).y() < 680,
                 qPrintable(QString::number(table->mapTo(m_window.get(), QPoint()).y())));
        if (language == AppLanguage::ru) {
            auto* reveal = find<SVCheckBox>(u"revealCheckBox"_s);
            QCOMPARE(reveal->labelLineCount(), 2);
        }
        // The toolbar's counter is never cut; the subtitle gives way.
        auto* status = find<SVElidedLabel>(u"statusText"_s);
        QCOMPARE(status->displayedText(), status->text());
        m_window->resize(900, 720);
        QTRY_COMPARE(m_window->width(), 900);
        QCOMPARE(status->displayedText(), status->text());
    }
}

QTEST_MAIN(TestKeyboard)
#include "tst_gui_keyboard.moc"
