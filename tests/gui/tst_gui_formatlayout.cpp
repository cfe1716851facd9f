// The Format panel's controls keep their size in the real window: at its smallest size and at its
// first size, for each state that changes which controls show, in both languages.

#include "GuiTestSupport.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "theme/controls/SVDropdown.h"
#include "views/main/MainWindowView.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AppLanguage)
Q_DECLARE_METATYPE(OutputFormatMode)
Q_DECLARE_METATYPE(OutputBitDepth)

class TestFormatLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void controlsKeepTheirHeightAndDoNotOverlap_data();
    void controlsKeepTheirHeightAndDoNotOverlap();

private:
    WindowFixture m_fixture;
};

void TestFormatLayout::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (!GuiTestSupport::pinTestFonts()) {
        QSKIP("the DejaVu fonts are not installed");
    }
}

void TestFormatLayout::init()
{
    QVERIFY(m_fixture.reset());
}

void TestFormatLayout::cleanup()
{
    m_fixture.clear();
    LanguageManager::shared().setSelection(AppLanguage::en);
}

void TestFormatLayout::controlsKeepTheirHeightAndDoNotOverlap_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<OutputFormatMode>("format");
    QTest::addColumn<OutputBitDepth>("depth");
    QTest::addColumn<bool>("video");

    struct State {
        const char* name;
        OutputFormatMode format;
        OutputBitDepth depth;
    };
    const State states[] = {{"Opus", OutputFormatMode::opus, OutputBitDepth::bit24},
                            {"FLAC keep", OutputFormatMode::flac, OutputBitDepth::keep},
                            {"MP3", OutputFormatMode::mp3, OutputBitDepth::bit24}};
    // An empty size is the window's own minimum.
    const std::pair<const char*, QSize> sizes[] = {{"smallest", QSize()}, {"980x720", QSize(980, 720)}};
    for (const auto& [languageName, language] : {std::pair{"en", AppLanguage::en}, std::pair{"ru", AppLanguage::ru}}) {
        for (const auto& [sizeName, size] : sizes) {
            for (const State& state : states) {
                for (const bool video : {false, true}) {
                    QTest::addRow("%s %s %s%s", languageName, sizeName, state.name, video ? " video" : "")
                        << language << size << state.format << state.depth << video;
                }
            }
        }
    }
}

void TestFormatLayout::controlsKeepTheirHeightAndDoNotOverlap()
{
    QFETCH(AppLanguage, language);
    QFETCH(QSize, size);
    QFETCH(OutputFormatMode, format);
    QFETCH(OutputBitDepth, depth);
    QFETCH(bool, video);

    LanguageManager::shared().setSelection(language);
    // Placed as on a large screen, so the window takes the smallest size the application sets.
    QVERIFY(m_fixture.openWithin(QRect(0, 0, 1920, 1080)));
    MainWindowView* window = m_fixture.window();
    window->resize(size.isValid() ? size : window->minimumSize());
    if (video) {
        QVERIFY(m_fixture.import({u"Premiere.mkv"_s}));
    }
    ProcessingSettings settings = m_fixture.controller()->settings();
    settings.outputFormatMode = format;
    settings.bitDepth = depth;
    m_fixture.controller()->setSettings(settings);
    // The panels fold into their line when they would leave the queue too little room; the user opens them.
    QCoreApplication::sendPostedEvents();
    auto* panels = m_fixture.find<QWidget>(u"settingsPanels"_s);
    QVERIFY(panels);
    if (!panels->isVisible()) {
        m_fixture.find<QAbstractButton>(u"settingsToggle"_s)->click();
    }
    auto* panel = m_fixture.find<QWidget>(u"formatSettings"_s);
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    m_fixture.find<QScrollArea>(u"idleScreen"_s)->ensureWidgetVisible(panel);
    QCoreApplication::sendPostedEvents();
    QVERIFY(panel->isVisible());

    // Wrapped texts make the height the panel needs depend on its width.
    const int needed = panel->layout()->totalMinimumHeightForWidth(panel->width());
    QVERIFY2(panel->height() >= needed, qPrintable(u"panel %1 high, needs %2"_s.arg(panel->height()).arg(needed)));
    QList<QWidget*> shown;
    for (const QString& name :
         {u"outputFormatDropdown"_s, u"audioTracksControl"_s, u"bitDepthControl"_s, u"sampleRateControl"_s,
          u"opusRateNote"_s, u"dualMonoCheckBox"_s, u"acceptDamagedCheckBox"_s}) {
        auto* control = panel->findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        if (!control->isVisible()) {
            continue;
        }
        const int least = control->hasHeightForWidth() ? control->heightForWidth(control->width())
                                                       : control->minimumSizeHint().height();
        QVERIFY2(control->height() >= least,
                 qPrintable(u"%1 %2 high, needs %3"_s.arg(name).arg(control->height()).arg(least)));
        shown.append(control);
    }
    QCOMPARE(panel->findChild<QWidget*>(u"audioTracksControl"_s)->isVisible(), video);
    QCOMPARE(panel->findChild<QWidget*>(u"opusRateNote"_s)->isVisible(), format == OutputFormatMode::opus);
    QCOMPARE(panel->findChild<QWidget*>(u"bitDepthControl"_s)->isVisible(), format == OutputFormatMode::flac);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect area(shown.at(i)->mapTo(panel, QPoint()), shown.at(i)->size());
        QVERIFY2(panel->rect().contains(area), qPrintable(shown.at(i)->objectName() + u" leaves the panel"_s));
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const QRect other(shown.at(j)->mapTo(panel, QPoint()), shown.at(j)->size());
            QVERIFY2(!area.intersects(other),
                     qPrintable(shown.at(i)->objectName() + u" overlaps "_s + shown.at(j)->objectName()));
        }
    }
}

QTEST_MAIN(TestFormatLayout)
#include "tst_gui_formatlayout.moc"
