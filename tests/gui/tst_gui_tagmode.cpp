#include "GuiTestSupport.h"
#include "ServiceFakes.h"

#include "controller/BatchController.h"
#include "controller/StatusText.h"
#include "text/L.h"
#include "theme/controls/SVSegmentedControl.h"
#include "views/main/MainWindowView.h"
#include "window/WindowModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Writes nothing: says the tags it was asked for were written.
class FakeTagger : public LoudnessProcessing {
public:
    mutable std::atomic<int> calls = 0;
    mutable std::atomic<bool> keptDates = false;

    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr&, const JobProgress& = {}) const override
    {
        const AudioFileItem& item = job.item;
        ++calls;
        keptDates = settings.preserveModificationTime;
        ProcessingResult result;
        result.sourceFileName = item.fileName();
        result.outputFileName = item.fileName();
        result.tags = LoudnessTags{settings.tagReferenceLUFS(), -2.0, 0.5};
        return result;
    }
};

// The window's tag mode: its switch, what replaces the Format and Output panels, and the one-time question.
class TestTagMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        installTestLanguage(m_dir->path());
    }

    void cleanup()
    {
        m_window.reset();
        LanguageManager::shared().setSelection(AppLanguage::en);
        m_dir.reset();
    }

    void switchReplacesPanels_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("switchLabel");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("explanationStart");

        QTest::newRow("en") << AppLanguage::en << u"Write loudness tags"_s << u"Write tags to 3 files"_s
                            << u"Sonavel measures each file and writes ReplayGain 2.0 tags"_s;
        QTest::newRow("ru") << AppLanguage::ru << u"Записывать теги громкости"_s << u"Записать теги в 3 файла"_s
                            << u"Sonavel измеряет каждый файл и записывает в него теги ReplayGain 2.0"_s;
    }

    void switchReplacesPanels()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, switchLabel);
        QFETCH(QString, button);
        QFETCH(QString, explanationStart);
        LanguageManager::shared().setSelection(language);
        makeWindow(3);
        BatchController* vm = m_window->controller();
        auto* modes = find<SVSegmentedControl>(u"tagModeSwitch"_s);
        QVERIFY(modes && modes->isVisible());
        QCOMPARE(modes->options().at(1).label, switchLabel);
        // No output folder: a render cannot start.
        auto* process = find<QPushButton>(u"processButton"_s);
        QVERIFY(!process->isEnabled());

        QTest::mouseClick(modes, Qt::LeftButton, Qt::NoModifier, modes->segmentRect(1).center());
        QVERIFY(vm->settings().writeTags);
        QVERIFY(!shownInPanels(u"formatSettings"_s));
        QVERIFY(!shownInPanels(u"outputSettings"_s));
        QVERIFY(shownInPanels(u"tagModePanel"_s));
        QVERIFY(find<QLabel>(u"tagModeExplanation"_s)->text().startsWith(explanationStart));
        QVERIFY(find<QLabel>(u"tagModeExplanation"_s)->text().contains(L::decimal(-18.0, 1) + u" LUFS"_s));
        QCOMPARE(process->text(), button);
        // Tags need no output folder.
        QVERIFY(process->isEnabled());

        QTest::mouseClick(modes, Qt::LeftButton, Qt::NoModifier, modes->segmentRect(0).center());
        QVERIFY(!vm->settings().writeTags);
        QVERIFY(shownInPanels(u"formatSettings"_s));
        QVERIFY(shownInPanels(u"outputSettings"_s));
        QVERIFY(!shownInPanels(u"tagModePanel"_s));
        QVERIFY(!process->isEnabled());
    }

    // The first run in tag mode asks; a refusal starts nothing, and once accepted it is not asked again.
    void confirmationIsAskedOnce()
    {
        makeWindow(2);
        BatchController* vm = m_window->controller();
        WindowModel* wm = m_window->model();
        int asked = 0;
        bool accept = false;
        m_window->setTagConfirmation([&] {
            ++asked;
            return accept;
        });
        auto* modes = find<SVSegmentedControl>(u"tagModeSwitch"_s);
        QTest::mouseClick(modes, Qt::LeftButton, Qt::NoModifier, modes->segmentRect(1).center());
        auto* keepDates = find<QCheckBox>(u"keepFileDatesCheckBox"_s);
        QTest::mouseClick(keepDates, Qt::LeftButton, Qt::NoModifier, QPoint(6, keepDates->height() / 2));
        QVERIFY(vm->settings().preserveModificationTime);
        auto* process = find<QPushButton>(u"processButton"_s);

        QTest::mouseClick(process, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(wm->screenState(), AppScreenState::idle);
        QCOMPARE(m_tagger->calls.load(), 0);

        accept = true;
        QTest::mouseClick(process, Qt::LeftButton);
        QCOMPARE(asked, 2);
        QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
        QCOMPARE(m_tagger->calls.load(), 2);
        QVERIFY(m_tagger->keptDates);
        QCOMPARE(StatusText::message(vm->queue().at(0)), L::tagsWritten());
        QCOMPARE(vm->completionSummary()->reachedTarget, 2);
        QVERIFY(vm->completionSummary()->tagged);

        // Remembered for this user, across windows.
        m_window.reset();
        makeWindow(1);
        m_window->setTagConfirmation([&] {
            ++asked;
            return true;
        });
        ProcessingSettings settings = m_window->controller()->settings();
        settings.writeTags = true;
        m_window->controller()->setSettings(settings);
        QTest::mouseClick(find<QPushButton>(u"processButton"_s), Qt::LeftButton);
        QTRY_COMPARE(m_window->model()->screenState(), AppScreenState::completed);
        QCOMPARE(asked, 2);
    }

private:
    template <typename T> T* find(const QString& name) const { return m_window->findChild<T*>(name); }
    // Whether the panel row shows it; the row itself may be folded away when the window is short.
    bool shownInPanels(const QString& name) const
    {
        return find<QWidget>(name)->isVisibleTo(find<QWidget>(u"settingsPanels"_s));
    }

    void makeWindow(int files)
    {
        m_fakes = FakeServices();
        m_fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
        BatchControllerServices services = m_fakes.make(m_dir->filePath(u"store.ini"_s));
        m_tagger = std::make_shared<FakeTagger>();
        services.taggingService = m_tagger;
        m_window = std::make_unique<MainWindowView>(services, m_fakes.window());
        m_window->resize(1100, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->controller()->importURLs(GuiTestSupport::audioURLs(m_dir->path(), files));
        QCOMPARE(m_window->controller()->queue().size(), files);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeServices m_fakes;
    std::shared_ptr<FakeTagger> m_tagger;
    std::unique_ptr<MainWindowView> m_window;
};

QTEST_MAIN(TestTagMode)
#include "tst_gui_tagmode.moc"
