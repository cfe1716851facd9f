#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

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
    // Both fields are mutable because process is const, and atomic so that the test can read them
    // whichever thread the run uses.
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

    void init() { QVERIFY(m_fixture.reset()); }

    void cleanup()
    {
        m_fixture.closeWindow();
        LanguageManager::shared().setSelection(AppLanguage::en);
        m_fixture.clear();
    }

    void switchReplacesPanels_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("switchLabel");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("explanationStart");

        // The button texts name 3 files because the test imports three; in Russian that number
        // takes its own plural form.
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
        BatchController* vm = m_fixture.window()->controller();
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
        BatchController* vm = m_fixture.window()->controller();
        WindowModel* wm = m_fixture.window()->model();
        int asked = 0;
        bool accept = false;
        m_fixture.window()->setTagConfirmation([&] {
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
        m_fixture.closeWindow();
        makeWindow(1);
        m_fixture.window()->setTagConfirmation([&] {
            ++asked;
            return true;
        });
        ProcessingSettings settings = m_fixture.window()->controller()->settings();
        settings.writeTags = true;
        m_fixture.window()->controller()->setSettings(settings);
        QTest::mouseClick(find<QPushButton>(u"processButton"_s), Qt::LeftButton);
        QTRY_COMPARE(m_fixture.window()->model()->screenState(), AppScreenState::completed);
        QCOMPARE(asked, 2);
    }

private:
    template <typename T> T* find(const QString& name) const { return m_fixture.find<T>(name); }
    // Whether the panel row shows it; the row itself may be folded away when the window is short.
    bool shownInPanels(const QString& name) const
    {
        return find<QWidget>(name)->isVisibleTo(find<QWidget>(u"settingsPanels"_s));
    }

    void makeWindow(int files)
    {
        m_fixture.fakes = FakeServices();
        m_fixture.fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
        BatchControllerServices services = m_fixture.services();
        m_tagger = std::make_shared<FakeTagger>();
        services.taggingService = m_tagger;
        QVERIFY(m_fixture.open(QSize(1100, 760), services, m_fixture.fakes.window()));
        m_fixture.window()->controller()->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), files));
        QCOMPARE(m_fixture.window()->controller()->queue().size(), files);
    }

    std::shared_ptr<FakeTagger> m_tagger;
    WindowFixture m_fixture;
};

// The moc include must follow the class, because Q_OBJECT is used in a source file and not in a
// header.
QTEST_MAIN(TestTagMode)
#include "tst_gui_tagmode.moc"
