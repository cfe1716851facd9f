#include "GuiTestSupport.h"
#include "ServiceFakes.h"

#include "controller/MainViewModel.h"
#include "theme/SVDropdown.h"
#include "theme/SVNumberField.h"
#include "theme/SVSegmentedControl.h"
#include "views/MainWindowView.h"

#include <QCheckBox>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsPanels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bitDepthHidesForMp3AndKeepsItsChoice();
    void targetFieldIsEditableOnlyForTheCustomPreset();
    void numberFieldsCommitOnlyWhatTheEngineAccepts_data();
    void numberFieldsCommitOnlyWhatTheEngineAccepts();
    void numberFieldsFollowTheLocale();
    void prefixFieldRefusesSlash();
    void normalisationOffDimsTheLevelControls();
    void outputWarningComesAndGoes();

private:
    template <typename T> T* find(const QString& name) const { return m_window->findChild<T*>(name); }
    const ProcessingSettings& settings() const { return m_window->viewModel()->settings(); }
    static void choose(SVDropdown* dropdown, const QString& label);
    static void typeInto(QLineEdit* field, const QString& text);
    static void toggle(QCheckBox* box);
    void makeWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeServices m_fakes;
    std::unique_ptr<MainWindowView> m_window;
};

void TestSettingsPanels::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettingsPanels::makeWindow()
{
    m_fakes = FakeServices();
    m_window = std::make_unique<MainWindowView>(m_fakes.make(m_dir->filePath(QStringLiteral("store.ini"))));
    m_window->resize(1200, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestSettingsPanels::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    installTestLanguage(m_dir->path());
    makeWindow();
}

void TestSettingsPanels::cleanup()
{
    m_window.reset();
    m_dir.reset();
    QLocale::setDefault(QLocale::c());
}

void TestSettingsPanels::choose(SVDropdown* dropdown, const QString& label)
{
    const QList<QAction*> actions = dropdown->menu()->actions();
    for (QAction* action : actions) {
        if (action->text() == label) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no option ") + label));
}

void TestSettingsPanels::typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// On the box itself: the check box may be wider than its label.
void TestSettingsPanels::toggle(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

void TestSettingsPanels::bitDepthHidesForMp3AndKeepsItsChoice()
{
    auto* format = find<SVDropdown>(QStringLiteral("outputFormatDropdown"));
    auto* bitDepth = find<SVSegmentedControl>(QStringLiteral("bitDepthControl"));
    QVERIFY(bitDepth->isVisible());
    QTest::mouseClick(bitDepth, Qt::LeftButton, Qt::NoModifier, bitDepth->segmentRect(0).center());
    QCOMPARE(settings().bitDepth, OutputBitDepth::bit16);

    choose(format, QStringLiteral("MP3"));
    QCOMPARE(settings().outputFormatMode, OutputFormatMode::mp3);
    QVERIFY(!bitDepth->isVisible());

    choose(format, QStringLiteral("WAV"));
    QVERIFY(bitDepth->isVisible());
    QCOMPARE(bitDepth->selection(), 16);
    QCOMPARE(settings().bitDepth, OutputBitDepth::bit16);

    auto* rate = find<SVSegmentedControl>(QStringLiteral("sampleRateControl"));
    QTest::mouseClick(rate, Qt::LeftButton, Qt::NoModifier, rate->segmentRect(2).center());
    QCOMPARE(settings().sampleRateMode, SampleRateMode::rate48000);
}

void TestSettingsPanels::targetFieldIsEditableOnlyForTheCustomPreset()
{
    auto* preset = find<SVDropdown>(QStringLiteral("presetDropdown"));
    auto* target = find<SVNumberField>(QStringLiteral("targetField"));
    const double storedCustom = settings().customTargetLUFS;
    QVERIFY(target->isReadOnly());
    QCOMPARE(target->text(), QStringLiteral("-32.0"));

    // Typing into the greyed field changes nothing.
    QTest::keyClicks(target, QStringLiteral("5"));
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(settings().customTargetLUFS, storedCustom);
    QCOMPARE(target->text(), QStringLiteral("-32.0"));

    choose(preset, QStringLiteral("Custom"));
    QVERIFY(settings().selectedPreset.isCustom);
    QVERIFY(!target->isReadOnly());
    typeInto(target, QStringLiteral("-18.5"));
    QCOMPARE(settings().customTargetLUFS, -18.5);
    QVERIFY(settings().selectedPreset.isCustom);

    // A preset with its own target shows it; the custom value stays stored.
    choose(preset, QStringLiteral("Streaming -14 LUFS"));
    QVERIFY(target->isReadOnly());
    QCOMPARE(target->text(), QStringLiteral("-14.0"));
    QCOMPARE(settings().customTargetLUFS, -18.5);

    choose(preset, QStringLiteral("Custom"));
    QCOMPARE(target->text(), QStringLiteral("-18.5"));
}

void TestSettingsPanels::numberFieldsCommitOnlyWhatTheEngineAccepts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("value");

    QTest::newRow("target inside") << "targetField"
                                   << "-23.0" << true << -23.0;
    QTest::newRow("target lowest") << "targetField"
                                   << "-70" << true << -70.0;
    QTest::newRow("target highest") << "targetField"
                                    << "-5.0" << true << -5.0;
    QTest::newRow("target too low") << "targetField"
                                    << "-80" << false << 0.0;
    QTest::newRow("target too high") << "targetField"
                                     << "-4" << false << 0.0;
    QTest::newRow("target positive") << "targetField"
                                     << "3" << false << 0.0;
    QTest::newRow("ceiling inside") << "truePeakField"
                                    << "-2.5" << true << -2.5;
    QTest::newRow("ceiling zero") << "truePeakField"
                                  << "0" << true << 0.0;
    QTest::newRow("ceiling lowest") << "truePeakField"
                                    << "-9.0" << true << -9.0;
    QTest::newRow("ceiling too low") << "truePeakField"
                                     << "-12" << false << 0.0;
    QTest::newRow("ceiling positive") << "truePeakField"
                                      << "1.5" << false << 0.0;
    QTest::newRow("not a number") << "truePeakField"
                                  << "abc" << false << 0.0;
}

void TestSettingsPanels::numberFieldsCommitOnlyWhatTheEngineAccepts()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    QFETCH(double, value);

    choose(find<SVDropdown>(QStringLiteral("presetDropdown")), QStringLiteral("Custom"));
    const ProcessingSettings before = settings();
    auto* edit = find<SVNumberField>(field);
    typeInto(edit, typed);

    const bool target = field == QLatin1String("targetField");
    const double now = target ? settings().customTargetLUFS : settings().truePeakCeiling;
    if (stored) {
        QCOMPARE(now, value);
    } else {
        QCOMPARE(settings(), before);
        // The field shows the stored value again, not what was typed.
        QCOMPARE(edit->text(), SVNumberField::format(target ? before.customTargetLUFS : before.truePeakCeiling));
    }
}

void TestSettingsPanels::numberFieldsFollowTheLocale()
{
    m_window.reset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    makeWindow();
    auto* ceiling = find<SVNumberField>(QStringLiteral("truePeakField"));
    QCOMPARE(ceiling->text(), QStringLiteral("-1,0"));
    typeInto(ceiling, QStringLiteral("-2,5"));
    QCOMPARE(settings().truePeakCeiling, -2.5);
    QCOMPARE(ceiling->text(), QStringLiteral("-2,5"));
}

void TestSettingsPanels::prefixFieldRefusesSlash()
{
    auto* prefix = find<QLineEdit>(QStringLiteral("prefixField"));
    QVERIFY(prefix->isReadOnly());
    toggle(find<QCheckBox>(QStringLiteral("addPrefixCheckBox")));
    QVERIFY(settings().addPrefix);
    QVERIFY(!prefix->isReadOnly());

    prefix->setFocus();
    prefix->selectAll();
    QTest::keyClick(prefix, Qt::Key_Backspace);
    QTest::keyClicks(prefix, QStringLiteral("a/b"));
    QCOMPARE(prefix->text(), QStringLiteral("ab"));
    QCOMPARE(settings().prefix, QStringLiteral("ab"));

    // Pasted text goes through the same check as typed text.
    prefix->insert(QStringLiteral("../x"));
    QCOMPARE(prefix->text(), QStringLiteral("ab"));
    QCOMPARE(settings().prefix, QStringLiteral("ab"));

    toggle(find<QCheckBox>(QStringLiteral("addPrefixCheckBox")));
    QVERIFY(!settings().addPrefix);
    QVERIFY(prefix->isReadOnly());
    QCOMPARE(prefix->text(), QStringLiteral("ab"));
}

void TestSettingsPanels::normalisationOffDimsTheLevelControls()
{
    auto* controls = find<QWidget>(QStringLiteral("levelControls"));
    QVERIFY(controls->isEnabled());
    toggle(find<QCheckBox>(QStringLiteral("normalizeCheckBox")));
    QVERIFY(!settings().normalizeLoudness);
    QVERIFY(!controls->isEnabled());
    QVERIFY(controls->graphicsEffect() && controls->graphicsEffect()->isEnabled());
    QCOMPARE(find<SVNumberField>(QStringLiteral("truePeakField"))->text(), QStringLiteral("-1.0"));
}

void TestSettingsPanels::outputWarningComesAndGoes()
{
    auto* row = find<QWidget>(QStringLiteral("outputWarningRow"));
    QVERIFY(!row->isVisible());
    m_fakes.paths->warning = QStringLiteral("Sonavel can't write to this folder.");
    m_fakes.panels->destination = QUrl::fromLocalFile(m_dir->path());
    m_window->viewModel()->chooseOutputFolder();
    QVERIFY(row->isVisible());
    QCOMPARE(find<QLabel>(QStringLiteral("outputWarningLabel"))->text(), *m_fakes.paths->warning);

    m_fakes.paths->warning.reset();
    m_window->viewModel()->chooseOutputFolder();
    QVERIFY(!row->isVisible());
}

QTEST_MAIN(TestSettingsPanels)
#include "tst_gui_settings.moc"
