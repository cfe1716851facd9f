#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "controller/ErrorTranslator.h"
#include "loudness/NormalizationPlan.h"
#include "loudness/meter/GatedBlockHistogram.h"
#include "platform/FilePanelPresenter.h"
#include "platform/QtTranslations.h"
#include "text/L.h"
#include "theme/controls/SVElidedLabel.h"
#include "theme/style/SVTheme.h"
#include "views/main/FooterStatusBarView.h"
#include "views/main/ImportDropZoneView.h"
#include "views/main/MainWindowView.h"
#include "views/queue/ItemDetailView.h"
#include "views/queue/QueueRowDelegate.h"
#include "views/settings/SettingsPanelsView.h"
#include "window/WindowModel.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

// Lets AppLanguage travel inside a QVariant, which the data table of the file panel test needs for
// its language column.
Q_DECLARE_METATYPE(AppLanguage)

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void importZoneShowsEmptyThenLoadedState();
    void dropReachesImport_data();
    void dropReachesImport();
    void processButtonFollowsController();
    void languageSwitchChangesEveryTextAtOnce();
    void panelsStackWhenNarrowAndReturnWhenWide();
    void panelsChoiceOutlivesTheScreenUntilTheQueueEmpties();
    void clickingANameOpensItsSheet();
    void sheetShowsTheAlbumGainARunApplies();
    void footerKeepsTheEndOfALongPath();
    void qtsOwnTextsFollowTheLanguage();
    void windowCarriesTheApplicationIcon();
    void filePanelIsRoomyAndNamesItsFilter_data();
    void filePanelIsRoomyAndNamesItsFilter();

private:
    template <typename T> T* find(const QString& name) const { return m_fixture.find<T>(name); }
    QString labelText(const QString& name) const;
    QList<QUrl> importThree();
    void clickRowPart(int row, QRect QueueRowDelegate::Columns::*part);
    QAction* languageAction(const QString& raw) const;

    WindowFixture m_fixture;
};

void TestMainWindow::initTestCase()
{
    // Moves the writable standard locations to test directories, so that running the tests leaves
    // the user's own settings alone.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMainWindow::init()
{
    QVERIFY(m_fixture.reset());
    QVERIFY(m_fixture.open());
}

void TestMainWindow::cleanup()
{
    m_fixture.clear();
}

// Reads the text of a widget without the caller knowing its class, trying a label, an elided label
// and a button in turn. A missing widget gives a marker with its name, such as "<no statusText>",
// so the comparison fails readably instead of following a null pointer.
QString TestMainWindow::labelText(const QString& name) const
{
    if (auto* label = find<QLabel>(name)) {
        return label->text();
    }
    if (auto* elided = find<SVElidedLabel>(name)) {
        // This is the full text. What is left of it after shortening comes from displayedText(),
        // which the long path test reads.
        return elided->text();
    }
    if (auto* button = find<QAbstractButton>(name)) {
        return button->text();
    }
    return QStringLiteral("<no %1>").arg(name);
}

QList<QUrl> TestMainWindow::importThree()
{
    const QList<QUrl> urls = GuiTestSupport::audioURLs(m_fixture.path(), 3);
    m_fixture.fakes.panels->files = urls;
    QTest::mouseClick(find<QPushButton>(QStringLiteral("selectFilesButton")), Qt::LeftButton);
    return urls;
}

// Finds the place of a cell from the delegate's own column layout, so the click follows any change
// of the column widths.
void TestMainWindow::clickRowPart(int row, QRect QueueRowDelegate::Columns::*part)
{
    auto* list = find<QListView>(QStringLiteral("queueList"));
    // A failed check here leaves only this helper. The calling test is marked as failed but
    // carries on with its next line.
    QVERIFY(list);
    const QModelIndex index = list->model()->index(row, 0);
    // visualRect() is relative to the visible part of the list, so a row scrolled out of view
    // would give a point outside the viewport.
    list->scrollTo(index);
    const QRect rect = QueueRowDelegate::columns(list->visualRect(index)).*part;
    // The event goes to the viewport, because both the rectangle and the list's mouse handling use
    // viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// The menu entries are looked up as children of the menu, named "language_" plus the raw value,
// for example "language_ru". The result is null when the button or the entry is missing.
QAction* TestMainWindow::languageAction(const QString& raw) const
{
    auto* button = find<QToolButton>(QStringLiteral("languageMenu"));
    return button ? button->menu()->findChild<QAction*>(QStringLiteral("language_") + raw) : nullptr;
}

void TestMainWindow::importZoneShowsEmptyThenLoadedState()
{
    QVERIFY(find<QLabel>(QStringLiteral("dropHereLabel"))->isVisible());
    QCOMPARE(labelText(QStringLiteral("formatsLabel")), QStringLiteral("WAV · AIFF · FLAC · MP3 · M4A · OPUS · OGG"));
    QVERIFY(find<QPushButton>(QStringLiteral("selectFolderButton"))->isVisible());
    QVERIFY(!find<QPushButton>(QStringLiteral("addFilesButton"))->isVisible());
    QVERIFY(find<QLabel>(QStringLiteral("noFilesLabel"))->isVisible());
    QCOMPARE(labelText(QStringLiteral("noFilesLabel")), L::noFilesInQueue());
    QCOMPARE(labelText(QStringLiteral("footerLeadingText")), L::files(0));
    QCOMPARE(labelText(QStringLiteral("footerTrailingText")), L::noOutputFolder());

    importThree();
    QCOMPARE(m_fixture.fakes.panels->filePanelCalls, 1);
    QCOMPARE(m_fixture.window()->controller()->queue().size(), 3);
    QVERIFY(!find<QLabel>(QStringLiteral("dropHereLabel"))->isVisible());
    QCOMPARE(labelText(QStringLiteral("filesLoadedLabel")), L::filesLoaded(3));
    QCOMPARE(labelText(QStringLiteral("foldersLabel")), L::individualFiles());
    QCOMPARE(labelText(QStringLiteral("importNoticeLabel")), L::added(3));
    QVERIFY(find<QListView>(QStringLiteral("queueList"))->isVisible());
    QVERIFY(!find<QLabel>(QStringLiteral("noFilesLabel"))->isVisible());
    QCOMPARE(labelText(QStringLiteral("footerLeadingText")), L::files(3));

    // The fake analysis fails, so the files stay analysable once it has run.
    auto* analyze = find<QPushButton>(QStringLiteral("analyzeButton"));
    QTRY_VERIFY(!m_fixture.window()->controller()->isAnalyzing());
    QTRY_VERIFY(analyze->isVisible() && analyze->isEnabled());

    auto* removeSelected = find<QPushButton>(QStringLiteral("removeSelectedButton"));
    QVERIFY(!removeSelected->isVisible());
    clickRowPart(1, &QueueRowDelegate::Columns::check);
    QCOMPARE(m_fixture.window()->model()->selectedIDs().size(), 1);
    QVERIFY(removeSelected->isVisible());
    QTest::mouseClick(removeSelected, Qt::LeftButton);
    QCOMPARE(m_fixture.window()->controller()->queue().size(), 2);
    QVERIFY(!removeSelected->isVisible());

    QTest::mouseClick(find<QPushButton>(QStringLiteral("clearQueueButton")), Qt::LeftButton);
    QVERIFY(m_fixture.window()->controller()->queue().isEmpty());
    QVERIFY(find<QLabel>(QStringLiteral("dropHereLabel"))->isVisible());
}

void TestMainWindow::dropReachesImport_data()
{
    // A row gives the URLs dropped, the URLs the importer should receive and the object name of
    // the widget under the pointer.
    QTest::addColumn<QList<QUrl>>("dropped");
    QTest::addColumn<QList<QUrl>>("imported");
    // Where the drop lands: the zone itself, or anywhere else on the idle screen.
    QTest::addColumn<QString>("target");

    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/tmp/a/one.wav"));
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/tmp/b/two.mp3"));
    const QUrl web(QStringLiteral("https://example.org/three.wav"));
    QTest::newRow("files and folders") << QList<QUrl>{first, second} << QList<QUrl>{first, second} << "importDropZone";
    // Of a web address and a local file, only the local file goes on to the importer.
    QTest::newRow("only file URLs pass") << QList<QUrl>{web, first} << QList<QUrl>{first} << "importDropZone";
    // With nothing but a web address the drag is still accepted, but no import follows.
    QTest::newRow("nothing that loads") << QList<QUrl>{web} << QList<QUrl>{} << "importDropZone";
    QTest::newRow("on the queue table") << QList<QUrl>{first, second} << QList<QUrl>{first, second} << "queueTable";
    QTest::newRow("on a settings panel") << QList<QUrl>{first} << QList<QUrl>{first} << "formatSettings";
    QTest::newRow("on the prefix field") << QList<QUrl>{second} << QList<QUrl>{second} << "prefixField";
    QTest::newRow("on the footer") << QList<QUrl>{first} << QList<QUrl>{first} << "footerStatusBar";
}

void TestMainWindow::dropReachesImport()
{
    QFETCH(QList<QUrl>, dropped);
    QFETCH(QList<QUrl>, imported);
    QFETCH(QString, target);

    auto* zone = find<ImportDropZoneView>(QStringLiteral("importDropZone"));
    auto* landing = find<QWidget>(target);
    QVERIFY(landing);
    QMimeData data;
    data.setUrls(dropped);
    QVERIFY(data.hasFormat(QStringLiteral("text/uri-list")));
    // Sent to the widget under the pointer; the application hands it up to the first one that takes drops.
    const QPoint centre = landing->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(landing, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(zone->isDragOver());
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(landing, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(landing, &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(!zone->isDragOver());

    // An empty list never reaches the import service: the controller ignores it.
    const QList<QList<QUrl>> calls = m_fixture.fakes.importer->calls();
    if (imported.isEmpty()) {
        QVERIFY(calls.isEmpty());
        QVERIFY(m_fixture.window()->controller()->queue().isEmpty());
    } else {
        QCOMPARE(calls, QList<QList<QUrl>>{imported});
        QCOMPARE(m_fixture.window()->controller()->queue().size(), imported.size());
    }
}

void TestMainWindow::processButtonFollowsController()
{
    BatchController* vm = m_fixture.window()->controller();
    WindowModel* wm = m_fixture.window()->model();
    m_fixture.fakes.analyzer->measurement = LoudnessMeasurement{-20, -6, 5, -30, 0.1};
    auto* process = find<QPushButton>(QStringLiteral("processButton"));
    QVERIFY(process->isVisible());
    QCOMPARE(process->text(), QStringLiteral("Process Files"));
    QVERIFY(!process->isEnabled());

    importThree();
    QCOMPARE(process->text(), L::processFiles(3));
    QVERIFY(!process->isEnabled()); // no output folder yet

    const QString folder = m_fixture.filePath(QStringLiteral("out"));
    m_fixture.fakes.panels->destination = QUrl::fromLocalFile(folder);
    QTest::mouseClick(find<QPushButton>(QStringLiteral("chooseFolderButton")), Qt::LeftButton);
    QVERIFY(process->isEnabled());
    QCOMPARE(labelText(QStringLiteral("footerTrailingText")), folder);
    QCOMPARE(labelText(QStringLiteral("destinationPath")), folder);

    // A folder it cannot write to blocks Process, saying why where the other reasons are said.
    m_fixture.fakes.paths->writable = false;
    m_fixture.fakes.paths->warning = L::warnNotWritable();
    vm->setOutputFolder(QUrl::fromLocalFile(folder + QStringLiteral("-locked")));
    QVERIFY(!process->isEnabled());
    QCOMPARE(process->toolTip(), L::warnNotWritable());
    QCOMPARE(labelText(QStringLiteral("footerNoteText")), L::warnNotWritable());
    wm->process();
    QCOMPARE(wm->screenState(), AppScreenState::idle);
    m_fixture.fakes.paths->writable = true;
    m_fixture.fakes.paths->warning.reset();
    vm->setOutputFolder(QUrl::fromLocalFile(folder));
    QVERIFY(process->isEnabled());

    wm->toggleSelection(vm->queue().at(0).id);
    QCOMPARE(process->text(), L::processSelected(1));
    QTRY_VERIFY(!vm->isAnalyzing());

    QTest::mouseClick(process, Qt::LeftButton);
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    QCOMPARE(m_fixture.fakes.support->shown, 1);
    // Off the idle screen the button is gone, with the rest of the idle screen.
    process = find<QPushButton>(QStringLiteral("processButton"));
    QVERIFY(!process->isVisible());
    QVERIFY(!find<QWidget>(QStringLiteral("idleScreen")));
    QVERIFY(find<QWidget>(QStringLiteral("completionScreen")));
    QCOMPARE(labelText(QStringLiteral("statusText")), QStringLiteral("Complete"));

    wm->startNewBatch();
    QTRY_VERIFY(find<QWidget>(QStringLiteral("idleScreen")));
    QVERIFY(find<QPushButton>(QStringLiteral("processButton"))->isVisible());
}

void TestMainWindow::languageSwitchChangesEveryTextAtOnce()
{
    // Both languages are written out here instead of being taken from L, so a wrong or missing
    // translation is noticed.
    struct Text {
        const char* objectName;
        QString english;
        QString russian;
    };
    const QList<Text> texts{
        {"processButton", QStringLiteral("Process Files"), QStringLiteral("Обработать файлы")},
        {"licensesButton", QStringLiteral("Licenses"), QStringLiteral("Лицензии")},
        {"aboutButton", QStringLiteral("About"), QStringLiteral("О программе")},
        {"appSubtitle", QStringLiteral("Batch loudness normalization and audio conversion"),
         QStringLiteral("Пакетная нормализация громкости и конвертация аудио")},
        {"statusText", QStringLiteral("0 files ready"), QStringLiteral("0 файлов готово")},
        {"dropHereLabel", QStringLiteral("Drop audio files or folders here"),
         QStringLiteral("Перетащите аудиофайлы или папки сюда")},
        {"selectFilesButton", QStringLiteral("Select Files"), QStringLiteral("Выбрать файлы")},
        {"selectFolderButton", QStringLiteral("Select Folder"), QStringLiteral("Выбрать папку")},
        {"normalizeCheckBox", QStringLiteral("Normalize loudness"), QStringLiteral("Нормализовать громкость")},
        {"revealCheckBox", QStringLiteral("Reveal in file manager when complete"),
         QStringLiteral("Открыть в файловом менеджере по завершении")},
        {"addPrefixCheckBox", QStringLiteral("Add prefix"), QStringLiteral("Добавить префикс")},
        {"chooseFolderButton", QStringLiteral("Choose Folder"), QStringLiteral("Выбрать папку")},
        {"noFilesLabel", QStringLiteral("No files in queue"), QStringLiteral("Очередь пуста")},
        {"footerLeadingText", QStringLiteral("0 files"), QStringLiteral("0 файлов")},
        {"footerTrailingText", QStringLiteral("No output folder selected"), QStringLiteral("Папка вывода не выбрана")},
    };
    // Compares every listed widget, the menu entries and the tool tip with one language. The
    // macros leave only this lambda on failure, and the message names the widget that differs.
    auto checkAll = [&](bool russian) {
        for (const Text& text : texts) {
            const QString name = QString::fromLatin1(text.objectName);
            QVERIFY2(labelText(name) == (russian ? text.russian : text.english), qPrintable(name));
        }
        auto* system = languageAction(QStringLiteral("system"));
        QCOMPARE(system->text(), russian ? QStringLiteral("Как в системе") : QStringLiteral("System"));
        // A language is listed under its own name, so these two entries read the same in both
        // languages.
        QCOMPARE(languageAction(QStringLiteral("en"))->text(), QStringLiteral("English"));
        QCOMPARE(languageAction(QStringLiteral("ru"))->text(), QStringLiteral("Русский"));
        QCOMPARE(find<QToolButton>(QStringLiteral("languageMenu"))->toolTip(),
                 russian ? QStringLiteral("Язык") : QStringLiteral("Language"));
    };
    // The chosen entry is marked by having an icon. Collecting all marked entries also shows up a
    // second mark that was not taken away.
    auto checkedRaw = [&] {
        QStringList marked;
        for (const char* raw : {"system", "en", "ru"}) {
            if (!languageAction(QString::fromLatin1(raw))->icon().isNull()) {
                marked.append(QString::fromLatin1(raw));
            }
        }
        return marked;
    };

    checkAll(false);
    // The mark follows the selection, not the language shown: the texts are English here, yet
    // "system" is marked.
    QCOMPARE(checkedRaw(), QStringList{QStringLiteral("system")});

    // trigger() runs the switch before it returns, and the checks do not wait. Every text must
    // therefore have changed within that one call.
    languageAction(QStringLiteral("ru"))->trigger();
    QCOMPARE(LanguageManager::shared().selection(), AppLanguage::ru);
    checkAll(true);
    QCOMPARE(checkedRaw(), QStringList{QStringLiteral("ru")});

    languageAction(QStringLiteral("en"))->trigger();
    checkAll(false);
    QCOMPARE(checkedRaw(), QStringList{QStringLiteral("en")});
}

void TestMainWindow::panelsStackWhenNarrowAndReturnWhenWide()
{
    auto* panels = find<SettingsPanelsView>(QStringLiteral("settingsPanels"));
    auto* level = find<QWidget>(QStringLiteral("levelSettings"));
    auto* format = find<QWidget>(QStringLiteral("formatSettings"));
    auto* output = find<QWidget>(QStringLiteral("outputSettings"));
    // The application's own minimum does not hold here: fonts differ between machines.
    m_fixture.window()->setMinimumSize(0, 0);
    // Opened by hand, the panels stay open at every height.
    if (!panels->isVisible()) {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("settingsToggle")), Qt::LeftButton);
    }
    QVERIFY(panels->isVisible());

    m_fixture.window()->resize(1400, 720);
    QTRY_VERIFY(!panels->isStacked());
    QTRY_COMPARE(format->y(), level->y());
    QVERIFY(level->x() < format->x() && format->x() < output->x());

    m_fixture.window()->resize(640, 720);
    QTRY_VERIFY(panels->isStacked());
    QTRY_VERIFY(level->geometry().bottom() < format->y() && format->geometry().bottom() < output->y());
    QCOMPARE(format->x(), level->x());

    m_fixture.window()->resize(1400, 720);
    QTRY_VERIFY(!panels->isStacked());
    QTRY_COMPARE(output->y(), level->y());
}

// The user's open or closed choice for the panels holds across a rebuilt screen, and is forgotten once the queue
// is emptied.
void TestMainWindow::panelsChoiceOutlivesTheScreenUntilTheQueueEmpties()
{
    auto panelsShown = [this] {
        return find<SettingsPanelsView>(QStringLiteral("settingsPanels"))->isVisibleTo(m_fixture.window());
    };
    const bool emptyShown = panelsShown();
    importThree();
    QCOMPARE(m_fixture.controller()->queue().size(), 3);
    const bool filledShown = panelsShown();

    QTest::mouseClick(find<QPushButton>(QStringLiteral("settingsToggle")), Qt::LeftButton);
    QCOMPARE(panelsShown(), !filledShown);
    // The language switch builds the whole content anew.
    LanguageManager::shared().setSelection(AppLanguage::ru);
    QCOMPARE(find<QPushButton>(QStringLiteral("settingsToggle"))->toolTip(),
             filledShown ? L::showSettings() : L::hideSettings());
    // The new content shows once the event loop runs.
    QTRY_COMPARE(panelsShown(), !filledShown);
    LanguageManager::shared().setSelection(AppLanguage::en);
    QTRY_COMPARE(panelsShown(), !filledShown);

    QTest::mouseClick(find<QPushButton>(QStringLiteral("clearQueueButton")), Qt::LeftButton);
    QVERIFY(m_fixture.controller()->queue().isEmpty());
    QTRY_COMPARE(panelsShown(), emptyShown);
}

void TestMainWindow::clickingANameOpensItsSheet()
{
    m_fixture.fakes.importer->decorate = [](AudioFileItem& item, int index) {
        if (index == 1) {
            item.measurement = LoudnessMeasurement{-20, -1, 4, -30, 0};
            item.status = ProcessingStatus::failed(JobError::damagedSource(QStringLiteral("Invalid data")));
        }
    };
    importThree();
    clickRowPart(1, &QueueRowDelegate::Columns::name);
    ItemDetailView* sheet = m_fixture.window()->detailSheet();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->item().id, m_fixture.window()->controller()->queue().at(1).id);
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("messageLabel"))->text(),
             ErrorTranslator::translate(JobError::damagedSource({}), sheet->item().fileName()).message);
    QCOMPARE(sheet->height(),
             ItemDetailView::heightWithDetails + ItemDetailView::factsHeight(sheet->item(), /*withPlannedGain=*/true));

    // A measured file shows what was measured, the gain the settings plan for it and where it is.
    auto value = [sheet](const char* name) {
        auto* label = sheet->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    QCOMPARE(value("measurementLabel"),
             QStringLiteral("Source: -20.0 LUFS, true peak -1.0 dBTP, loudness range 4.0 LU"));
    const ProcessingSettings& settings = m_fixture.window()->controller()->settings();
    const double gain =
        NormalizationPlan::compute(*sheet->item().measurement, settings.effectiveTargetLUFS(), settings.truePeakCeiling)
            .plannedGain;
    QCOMPARE(value("plannedGainValue"), QString::asprintf("%+.1f dB", gain));
    QCOMPARE(sheet->findChild<SVElidedLabel*>(QStringLiteral("fullPathValue"))->text(),
             sheet->item().sourceURL.toLocalFile());

    // The sheet shows the item as it was when it opened.
    m_fixture.window()->controller()->removeItem(sheet->item().id);
    QCOMPARE(sheet->item().status.kind(), ProcessingStatus::Kind::failed);

    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("doneButton")), Qt::LeftButton);
    QTRY_VERIFY(!m_fixture.window()->detailSheet());
}

void TestMainWindow::sheetShowsTheAlbumGainARunApplies()
{
    // Three steady tracks given together form one album.
    const double loudness[] = {-20, -30, -25};
    m_fixture.fakes.importer->decorate = [&loudness](AudioFileItem& item, int index) {
        GatedBlockHistogram blocks;
        for (int i = 0; i < 50; ++i) {
            blocks.add(std::pow(10.0, (loudness[index] + 0.691) / 10));
        }
        const std::vector<std::uint8_t> bytes = blocks.toBytes();
        item.measurement =
            LoudnessMeasurement{loudness[index],
                                loudness[index] + 6,
                                2,
                                loudness[index] - 10,
                                0,
                                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))};
        item.measuredLUFS = loudness[index];
    };
    ProcessingSettings settings = m_fixture.window()->controller()->settings();
    settings.albumMode = AlbumMode::perFolder;
    m_fixture.window()->controller()->setSettings(settings);
    importThree();
    clickRowPart(1, &QueueRowDelegate::Columns::name);
    ItemDetailView* sheet = m_fixture.window()->detailSheet();
    QVERIFY(sheet);
    auto* gain = sheet->findChild<QLabel*>(QStringLiteral("plannedGainValue"));
    QVERIFY(gain);
    // Every block passes both gates: the album's loudness is the mean of the tracks' energies.
    double energy = 0;
    for (const double each : loudness) {
        energy += std::pow(10.0, each / 10) / 3;
    }
    const double albumGain = settings.effectiveTargetLUFS() - 10 * std::log10(energy);
    QCOMPARE(gain->text(), QString::asprintf("%+.1f dB", albumGain));
    QVERIFY(gain->text() != QString::asprintf("%+.1f dB", settings.effectiveTargetLUFS() - loudness[1]));
    sheet->close();
}

void TestMainWindow::footerKeepsTheEndOfALongPath()
{
    const QString folder = QStringLiteral("/very/long/path/") + QString(40, u'x') + QStringLiteral("/Final Folder");
    m_fixture.fakes.panels->destination = QUrl::fromLocalFile(folder);
    m_fixture.window()->setMinimumSize(0, 0);
    m_fixture.window()->resize(600, 720);
    m_fixture.window()->model()->chooseOutputFolder();
    auto* trailing = find<SVElidedLabel>(QStringLiteral("footerTrailingText"));
    QTRY_VERIFY(trailing->displayedText() != folder);
    QVERIFY(trailing->displayedText().startsWith(QStringLiteral("…")));
    QVERIFY(trailing->displayedText().endsWith(QStringLiteral("/Final Folder")));
}

void TestMainWindow::qtsOwnTextsFollowTheLanguage()
{
    // The Russian half needs Qt's own catalogue. Without it the test is skipped rather than
    // failed.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm"))) {
        QSKIP("Qt's Russian catalogue (qt6-translations-l10n) is not installed");
    }
    QtTranslations translations;
    // Looks the text up anew on every call, so it gives whatever translator is installed at that
    // moment.
    auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    QVERIFY(!translations.isRussianLoaded());
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
    LanguageManager::shared().setSelection(AppLanguage::ru);
    QVERIFY(translations.isRussianLoaded());
    QCOMPARE(cancel(), QStringLiteral("Отмена"));
    // Switching back must remove the catalogue again, not just leave it unused. It also returns
    // the shared language manager to English.
    LanguageManager::shared().setSelection(AppLanguage::en);
    QVERIFY(!translations.isRussianLoaded());
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
}

void TestMainWindow::windowCarriesTheApplicationIcon()
{
    // The installed desktop entry's icon, compiled in.
    QVERIFY(QFile::exists(QStringLiteral(":/sonavel.svg")));
    QVERIFY(!m_fixture.window()->windowIcon().isNull());
    QVERIFY(!m_fixture.window()->windowIcon().pixmap(32).isNull());
}

// Tests defined below this line still run, because the framework finds them through the class
// declaration and follows its order.
QTEST_MAIN(TestMainWindow)
using namespace Qt::StringLiterals;

void TestMainWindow::filePanelIsRoomyAndNamesItsFilter_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("filter");
    // Each extension appears in lower and upper case, so that files such as TAKE.WAV match where
    // the filter is case-sensitive. The test passes in just "wav" and "mp4".
    QTest::newRow("en") << AppLanguage::en << u"Audio and video files (*.wav *.WAV *.mp4 *.MP4)"_s;
    QTest::newRow("ru") << AppLanguage::ru << u"Аудио- и видеофайлы (*.wav *.WAV *.mp4 *.MP4)"_s;
}

// Qt's own file panel opens at a size that shows long names, with a filter that has a name.
void TestMainWindow::filePanelIsRoomyAndNamesItsFilter()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, filter);
    LanguageManager::shared().setSelection(language);
    QSize seen;
    QStringList filters;
    QTimer poll;
    // presentFilePanel() blocks until the panel closes, so the panel can be examined only from a
    // timer that fires inside its event loop. The timer ends with this function, and the captured
    // locals outlive it.
    connect(&poll, &QTimer::timeout, this, [&] {
        // There is no modal widget until the panel opens. The ticks before that find nothing and
        // do nothing.
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen = panel->size();
            filters = panel->nameFilters();
            // Rejecting ends the blocking call with nothing chosen, which is why the result below
            // must be empty.
            panel->reject();
        }
    });
    poll.start(10);
    FilePanelPresenter presenter;
    QVERIFY(presenter.presentFilePanel({u"wav"_s, u"mp4"_s}).isEmpty());
    // Restored ahead of the size and filter checks, because a failing check returns at once and
    // would leave the shared language changed.
    LanguageManager::shared().setSelection(AppLanguage::en);
    // Had no panel been seen, the size would still be the invalid default of -1 by -1, and this
    // check would fail.
    QVERIFY(seen.width() >= FilePanelPresenter::minimumPanelWidth);
    QVERIFY(seen.height() >= FilePanelPresenter::minimumPanelHeight);
    QCOMPARE(filters, QStringList{filter});
}

#include "tst_gui_mainwindow.moc"
