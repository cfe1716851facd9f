// The main window in its typical states: empty, a loaded queue, an item's details, a narrow window.

#include "Screenshots.h"
#include "ServiceFakes.h"
#include "TestLanguage.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "theme/controls/SVDropdown.h"
#include "theme/controls/SVNumberField.h"
#include "theme/style/SVTheme.h"
#include "views/main/MainWindowView.h"
#include "views/queue/ItemDetailView.h"
#include "views/queue/QueueRowDelegate.h"
#include "views/queue/QueueTableView.h"
#include "views/settings/SettingsPanelsView.h"
#include "window/WindowModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace Screenshots;

namespace {

ProcessingStatus statusFor(int index)
{
    switch (index % 7) {
    case 0:
        return ProcessingStatus::ready();
    case 1:
        return ProcessingStatus::processing();
    case 2:
        return ProcessingStatus::done();
    case 3:
        return ProcessingStatus::warning();
    case 4:
        return ProcessingStatus::failed(JobError::damagedSource(
            QStringLiteral("mp3: Header missing; could not decode 0:00.0–0:00.1: Invalid data found when processing "
                           "input")));
    case 5:
        return ProcessingStatus::cancelled();
    default:
        return ProcessingStatus::ready();
    }
}

struct Scene {
    FakeServices fakes;
    std::unique_ptr<MainWindowView> window;
};

std::unique_ptr<Scene> makeScene(const QString& settingsFolder, bool loaded, QSize size)
{
    auto scene = std::make_unique<Scene>();
    scene->fakes.paths->warning = L::warnInsideSource();
    scene->fakes.panels->destination = QUrl::fromLocalFile(
        QStringLiteral("/home/maria/Projects/Theatre Season 2025/Act II — Ambience beds/Rendered stems/Normalised"));
    scene->fakes.analyzer->hold = true;
    scene->fakes.importer->decorate = [](AudioFileItem& item, int index) {
        if (index % 7 == 6) {
            return; // unmeasured: the analysis run shows it analysing
        }
        item.measurement = LoudnessMeasurement{-23.04 - index, -1.2, 5.0, -33.0, 0.1};
        item.measuredLUFS = item.measurement->inputI;
        item.status = statusFor(index);
        if (item.status.kind() == ProcessingStatus::Kind::warning) {
            ProcessingResult limited;
            limited.outcome = ProcessingOutcome::peakLimited;
            limited.warnings = {JobWarning::peakLimited(-14)};
            item.result = limited;
        }
        if (index == 8) {
            item.relativePath = QStringLiteral("Drums/") + item.relativePath;
        }
    };
    scene->window = std::make_unique<MainWindowView>(scene->fakes.make(settingsFolder + QStringLiteral("/store.ini")),
                                                     scene->fakes.window());
    scene->window->setMinimumSize(0, 0);
    scene->window->resize(size);
    scene->window->show();
    if (loaded) {
        QList<QUrl> urls;
        const QStringList names{QStringLiteral("Opening_Theme_Full_Mix.wav"),
                                QStringLiteral("Rain on the window (long).aiff"),
                                QStringLiteral("take03.mp3"),
                                QStringLiteral("Crowd_Murmur_Lobby_Before_Curtain_Stereo_48k.wav"),
                                QStringLiteral("take05.mp3"),
                                QStringLiteral("Footsteps_Wood.caf"),
                                QStringLiteral("Narration_Scene_04.m4a"),
                                QStringLiteral("Thunder_Distant.aif"),
                                QStringLiteral("kick.wav"),
                                QStringLiteral("Bell_Tower_Noon.wav"),
                                QStringLiteral("Door_Creak_02.aiff"),
                                QStringLiteral("Applause_Short.wav")};
        for (const QString& name : names) {
            urls.append(QUrl::fromLocalFile(QStringLiteral("/home/maria/Audio/") + name));
        }
        scene->window->controller()->importURLs(urls);
        scene->window->model()->chooseOutputFolder();
        scene->window->model()->toggleSelection(scene->window->controller()->queue().at(2).id);
    }
    settle();
    return scene;
}

// The sheet of the queue's row `row`, opened by a click on its name; null when none opened.
ItemDetailView* openSheet(MainWindowView* window, int row)
{
    auto* list = window->findChild<QListView*>(QStringLiteral("queueList"));
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    settle();
    const QRect name = QueueRowDelegate::columns(list->visualRect(index)).name;
    QMouseEvent press(QEvent::MouseButtonPress, name.center(), list->viewport()->mapToGlobal(name.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, name.center(), list->viewport()->mapToGlobal(name.center()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::sendEvent(list->viewport(), &release);
    settle();
    if (!window->detailSheet()) {
        qWarning("no detail sheet opened");
    }
    return window->detailSheet();
}

// Focus and its ring need the window to be the active one.
void activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    settle();
}

void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Unfolds the settings panels from their summary line.
void openSettings(MainWindowView* window)
{
    auto* panels = window->findChild<QWidget*>(QStringLiteral("settingsPanels"));
    if (!panels->isVisible()) {
        window->findChild<QAbstractButton*>(QStringLiteral("settingsToggle"))->click();
    }
    settle();
}

void chooseCustomPreset(MainWindowView* window)
{
    auto* preset = window->findChild<SVDropdown*>(QStringLiteral("presetDropdown"));
    const QList<QAction*> actions = preset->menu()->actions();
    actions.last()->trigger();
}

// The states that keyboard and locale work added: each written once, under a fixed name.
bool saveKeyboardAndLocaleStates(const QString& settingsFolder, const QString& folder)
{
    bool ok = true;
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        // The default window: the panels folded into their line, the queue in the height they leave.
        LanguageManager::shared().setSelection(language);
        auto scene = makeScene(settingsFolder, true, {980, 720});
        ok &= save(scene->window.get(), folder, QStringLiteral("queue-980-") + AppLanguages::rawValue(language));
    }
    LanguageManager::shared().setSelection(AppLanguage::ru);
    {
        auto scene = makeScene(settingsFolder, true, {980, 720});
        ok &= save(scene->window.get(), folder, QStringLiteral("idle-ru-980"));
    }
    {
        // A 1600x1000 screen at scale 2: the window placed in its 800x500 logical points, drawn at twice the pixels.
        LanguageManager::shared().setSelection(AppLanguage::en);
        auto scene = makeScene(settingsFolder, true, {980, 720});
        scene->window->placeWithin(QRect(0, 0, 800, 500));
        settle();
        QPixmap pixels(scene->window->size() * 2);
        pixels.setDevicePixelRatio(2);
        scene->window->render(&pixels);
        const QString path = folder + QStringLiteral("/hidpi-2x.png");
        const bool saved = pixels.save(path);
        qInfo("%s %s", saved ? "wrote" : "FAILED", qPrintable(path));
        ok &= saved;
        LanguageManager::shared().setSelection(AppLanguage::ru);
    }
    {
        // Russian units and decimal commas: the queue with its channels, and a file's sheet.
        auto scene = makeScene(settingsFolder, true, {980, 720});
        BatchController* vm = scene->window->controller();
        vm->clearQueue();
        scene->fakes.importer->decorate = [](AudioFileItem& item, int index) {
            item.fromFolder = true;
            item.measurement = LoudnessMeasurement{-23.04 - index * 1.35, -1.25, 5.5, -33.0, 0.1};
            item.measurement->channels = index % 3 == 0 ? 1 : 2;
            item.measuredLUFS = item.measurement->inputI;
        };
        vm->importURLs({QUrl::fromLocalFile(QStringLiteral("/home/maria/Альбом А/01 Интро.flac")),
                        QUrl::fromLocalFile(QStringLiteral("/home/maria/Альбом Б/01 Интро.flac")),
                        QUrl::fromLocalFile(QStringLiteral("/home/maria/Альбом Б/02 Дождь.wav"))});
        settle();
        ok &= save(scene->window->findChild<QWidget*>(QStringLiteral("queueTable")), folder,
                   QStringLiteral("ru-units-queue"));
        if (ItemDetailView* sheet = openSheet(scene->window.get(), 1)) {
            ok &= save(sheet, folder, QStringLiteral("ru-units"));
            sheet->close();
        } else {
            ok = false;
        }
    }
    {
        // Russian decimal comma; a target far below the range keeps its text and is marked.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        auto scene = makeScene(settingsFolder, true, {980, 720});
        openSettings(scene->window.get());
        chooseCustomPreset(scene->window.get());
        activate(scene->window.get());
        auto* target = scene->window->findChild<SVNumberField*>(QStringLiteral("targetField"));
        target->setFocus(Qt::TabFocusReason);
        target->selectAll();
        key(target, Qt::Key_Backspace);
        target->insert(QStringLiteral("-1000"));
        key(target, Qt::Key_Return);
        ok &= save(scene->window->findChild<QWidget*>(QStringLiteral("settingsPanels")), folder,
                   QStringLiteral("number-field-invalid-ru"));
        QLocale::setDefault(QLocale::c());
    }
    {
        // A ceiling out of range, typed and not yet committed: Process waits and the footer says why.
        auto scene = makeScene(settingsFolder, true, {980, 720});
        openSettings(scene->window.get());
        activate(scene->window.get());
        auto* ceiling = scene->window->findChild<SVNumberField*>(QStringLiteral("truePeakField"));
        ceiling->setFocus(Qt::TabFocusReason);
        ceiling->selectAll();
        key(ceiling, Qt::Key_Backspace);
        ceiling->insert(QStringLiteral("3"));
        settle();
        ok &= save(scene->window.get(), folder, QStringLiteral("typed-ceiling-blocked-ru"));
    }
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        // A file the analysis could not read: its loudness cell carries the warning mark.
        LanguageManager::shared().setSelection(language);
        auto scene = makeScene(settingsFolder, false, {980, 720});
        scene->fakes.analyzer->hold = false;
        scene->fakes.importer->decorate = [](AudioFileItem& item, int) {
            if (!item.fileName().contains(QStringLiteral("damaged"))) {
                item.measurement = LoudnessMeasurement{-21.4, -2.2, 6.0, -31.0, 0.1};
                item.measuredLUFS = item.measurement->inputI;
            }
        };
        BatchController* vm = scene->window->controller();
        vm->importURLs({QUrl::fromLocalFile(QStringLiteral("/home/maria/Audio/Opening_Theme_Full_Mix.wav")),
                        QUrl::fromLocalFile(QStringLiteral("/home/maria/Audio/Crowd_Murmur_damaged.wav")),
                        QUrl::fromLocalFile(QStringLiteral("/home/maria/Audio/kick.wav"))});
        ok &= waitFor([vm] { return !vm->isAnalyzing(); });
        ok &= save(scene->window->findChild<QWidget*>(QStringLiteral("queueTable")), folder,
                   QStringLiteral("queue-unreadable-") + AppLanguages::rawValue(language));
    }
    LanguageManager::shared().setSelection(AppLanguage::en);
    {
        auto scene = makeScene(settingsFolder, true, {980, 720});
        activate(scene->window.get());
        // Tab from Add Files: the ring shows after keyboard focus only.
        auto* addFiles = scene->window->findChild<QWidget*>(QStringLiteral("addFilesButton"));
        addFiles->setFocus(Qt::MouseFocusReason);
        key(addFiles, Qt::Key_Tab);
        ok &= save(scene->window.get(), folder, QStringLiteral("focus-ring"));
    }
    {
        auto scene = makeScene(settingsFolder, true, {980, 900});
        activate(scene->window.get());
        auto* list = scene->window->findChild<QListView*>(QStringLiteral("queueList"));
        auto* addPrefix = scene->window->findChild<QWidget*>(QStringLiteral("addPrefixCheckBox"));
        addPrefix->setFocus(Qt::MouseFocusReason);
        key(addPrefix, Qt::Key_Tab);
        key(list, Qt::Key_Down);
        key(list, Qt::Key_Down);
        key(list, Qt::Key_Space);
        key(list, Qt::Key_Down, Qt::ShiftModifier);
        key(list, Qt::Key_Down, Qt::ShiftModifier);
        key(list, Qt::Key_Down);
        ok &= save(scene->window->findChild<QWidget*>(QStringLiteral("queueTable")), folder,
                   QStringLiteral("queue-keyboard-selection"));
    }
    return ok;
}

// The format panel with Opus chosen (its rate note shown), with FLAC at a kept depth, and the
// format dropdown open with every choice, in both languages.
bool saveFormatPanelStates(const QString& settingsFolder, const QString& folder)
{
    bool ok = true;
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        LanguageManager::shared().setSelection(language);
        const QString suffix = u'-' + AppLanguages::rawValue(language);
        auto scene = makeScene(settingsFolder, false, {980, 720});
        // An empty queue at this size starts with the panels folded: the user opens them to see this.
        openSettings(scene->window.get());
        auto* format = scene->window->findChild<SVDropdown*>(QStringLiteral("outputFormatDropdown"));
        auto* panel = scene->window->findChild<QWidget*>(QStringLiteral("formatSettings"));
        auto choose = [&](const QString& label) {
            const QList<QAction*> actions = format->menu()->actions();
            for (QAction* action : actions) {
                if (action->text() == label) {
                    action->trigger();
                    break;
                }
            }
            settle();
        };
        choose(QStringLiteral("Opus"));
        ok &= save(panel, folder, QStringLiteral("format-opus") + suffix);
        choose(QStringLiteral("FLAC"));
        ProcessingSettings settings = scene->window->controller()->settings();
        settings.bitDepth = OutputBitDepth::keep;
        scene->window->controller()->setSettings(settings);
        settle();
        ok &= save(panel, folder, QStringLiteral("format-flac-keep") + suffix);
        format->menu()->popup(format->mapToGlobal(QPoint(0, format->height())));
        settle();
        ok &= save(format->menu(), folder, QStringLiteral("format-choices") + suffix);
        format->menu()->hide();

        // A video in the queue written to FLAC: the choice of its audio tracks shows, every track chosen.
        scene->window->controller()->importURLs(
            {QUrl::fromLocalFile(QStringLiteral("/home/maria/Video/Premiere_Night.mkv"))});
        settings = scene->window->controller()->settings();
        settings.everyAudioTrack = true;
        scene->window->controller()->setSettings(settings);
        settle();
        openSettings(scene->window.get());
        ok &= save(scene->window->findChild<QWidget*>(QStringLiteral("formatSettings")), folder,
                   QStringLiteral("format-video-tracks") + suffix);
    }
    LanguageManager::shared().setSelection(AppLanguage::en);
    return ok;
}

} // namespace

bool Screenshots::renderWindowStates(const QString& folder, const QString& work)
{
    bool ok = true;
    for (const bool russian : {false, true}) {
        LanguageManager::shared().setSelection(russian ? AppLanguage::ru : AppLanguage::en);
        const QString suffix = russian ? QStringLiteral("-ru") : QString();
        {
            auto scene = makeScene(work, false, {980, 720});
            ok &= save(scene->window.get(), folder, QStringLiteral("01-empty") + suffix);
        }
        {
            auto scene = makeScene(work, true, {980, 900});
            ok &= save(scene->window.get(), folder, QStringLiteral("02-queue") + suffix);

            if (ItemDetailView* sheet = openSheet(scene->window.get(), 4)) {
                sheet->setShowDetails(true);
                ok &= save(sheet, folder, QStringLiteral("05-detail") + suffix);
                sheet->close();
            } else {
                ok = false;
            }
        }
        {
            // A video written track by track to FLAC: the sheet lists each track with its file.
            auto scene = makeScene(work, false, {980, 720});
            scene->fakes.importer->decorate = [](AudioFileItem& item, int) {
                item.measurement = LoudnessMeasurement{-27.4, -9.1, 6.0, -37.0, -13.6};
                item.measuredLUFS = item.measurement->inputI;
                item.status = ProcessingStatus::done();
                ProcessingResult result;
                result.sourceFileName = item.fileName();
                result.outputFileName = QStringLiteral("Premiere_Night.flac");
                result.originalLUFS = -27.4;
                result.finalLUFS = -23.0;
                result.appliedGain = 4.4;
                result.truePeak = -4.7;
                for (int number = 1; number <= 2; ++number) {
                    TrackResult track;
                    track.number = number;
                    track.language = number == 1 ? QStringLiteral("eng") : QStringLiteral("ger");
                    track.originalLUFS = number == 1 ? -27.4 : -19.8;
                    track.finalLUFS = -23.0;
                    track.truePeak = number == 1 ? -4.7 : -6.2;
                    track.outputFileName = number == 1 ? QStringLiteral("Premiere_Night.flac")
                                                       : QStringLiteral("Premiere_Night.track2.flac");
                    result.tracks.append(track);
                }
                item.measurement->tracks = result.tracks;
                item.result = result;
            };
            scene->window->controller()->importURLs(
                {QUrl::fromLocalFile(QStringLiteral("/home/maria/Video/Premiere_Night.mkv"))});
            settle();
            if (ItemDetailView* sheet = openSheet(scene->window.get(), 0)) {
                ok &= save(sheet, folder, QStringLiteral("05-detail-video-tracks") + suffix);
                sheet->close();
            } else {
                ok = false;
            }
        }
        {
            auto scene = makeScene(work, true, {900, 1150});
            ok &= save(scene->window.get(), folder, QStringLiteral("03-narrow") + suffix);
        }
    }
    ok &= saveKeyboardAndLocaleStates(work, folder);
    ok &= saveFormatPanelStates(work, folder);
    return ok;
}
