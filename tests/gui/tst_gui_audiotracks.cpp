// The Format panel's choice of a video's audio tracks: shown only while a video in the queue would be written to
// audio files, in the user's language, and what is chosen is what a run uses.

#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "theme/controls/SVDropdown.h"
#include "theme/controls/SVSegmentedControl.h"
#include "views/main/MainWindowView.h"
#include "window/WindowModel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AppLanguage)

class TestAudioTracksChoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        QVERIFY(m_fixture.reset());
        m_fixture.fakes = FakeServices();
        QVERIFY(m_fixture.open(QSize(1200, 900)));
    }
    void cleanup()
    {
        m_fixture.clear();
        LanguageManager::shared().setSelection(AppLanguage::en);
    }

    void shownForAVideoWrittenAsAudio_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("shown");
        QTest::newRow("video to FLAC") << u"mkv"_s << u"FLAC"_s << true;
        QTest::newRow("video to M4A") << u"mp4"_s << u"M4A"_s << true;
        // Kept a video: every track is in the one file.
        QTest::newRow("video kept") << u"mkv"_s << u"Keep original"_s << false;
        QTest::newRow("audio to FLAC") << u"wav"_s << u"FLAC"_s << false;
    }
    void shownForAVideoWrittenAsAudio()
    {
        QFETCH(QString, extension);
        QFETCH(QString, format);
        QFETCH(bool, shown);
        auto* group = m_fixture.find<QWidget>(u"audioTracksGroup"_s);
        QVERIFY(group);
        choose(format);
        QVERIFY(!group->isVisible());
        controller()->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 1, extension));
        QTRY_COMPARE(controller()->queue().size(), 1);
        QTRY_COMPARE(group->isVisible(), shown);
        // The queue emptied, nothing it applies to is left.
        controller()->clearQueue();
        QTRY_VERIFY(!group->isVisible());
    }

    void choiceReachesTheSettings_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("every");
        QTest::newRow("English") << AppLanguage::en << u"Audio of video files"_s << u"every track"_s;
        QTest::newRow("Russian") << AppLanguage::ru << u"Аудио видеофайлов"_s << u"каждая дорожка"_s;
    }
    void choiceReachesTheSettings()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, caption);
        QFETCH(QString, every);
        LanguageManager::shared().setSelection(language);
        controller()->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 1, u"mkv"_s));
        QTRY_COMPARE(controller()->queue().size(), 1);
        ProcessingSettings flac = controller()->settings();
        flac.outputFormatMode = OutputFormatMode::flac;
        controller()->setSettings(flac);
        auto* group = m_fixture.find<QWidget>(u"audioTracksGroup"_s);
        auto* control = m_fixture.find<SVSegmentedControl>(u"audioTracksControl"_s);
        QVERIFY(group && control);
        QTRY_VERIFY(control->isVisible());
        const QList<QLabel*> labels = group->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&](QLabel* label) { return label->text() == caption; }));
        QCOMPARE(L::everyAudioTrack(), every);
        QVERIFY(!controller()->settings().everyAudioTrack);

        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->segmentRect(1).center());
        QVERIFY(controller()->settings().everyAudioTrack);
        QCOMPARE(control->selection(), 1);
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->segmentRect(0).center());
        QVERIFY(!controller()->settings().everyAudioTrack);
    }

private:
    BatchController* controller() const { return m_fixture.window()->controller(); }
    void choose(const QString& label) const
    {
        auto* dropdown = m_fixture.find<SVDropdown>(u"outputFormatDropdown"_s);
        QVERIFY(dropdown);
        for (QAction* action : dropdown->menu()->actions()) {
            if (action->text() == label) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable(u"no option "_s + label));
    }

    WindowFixture m_fixture;
};

QTEST_MAIN(TestAudioTracksChoice)
#include "tst_gui_audiotracks.moc"
