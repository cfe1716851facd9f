#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "theme/controls/SVDropdown.h"
#include "theme/controls/SVElidedLabel.h"
#include "theme/controls/SVNumberField.h"
#include "theme/controls/SVSegmentedControl.h"
#include "theme/style/SVTheme.h"
#include "views/main/MainWindowView.h"
#include "window/WindowModel.h"

#include <QCheckBox>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(AppLanguage)

// Keeps the settings each render was asked to use.
class SettingsRecorder : public LoudnessProcessing {
public:
    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr&, const JobProgress& = {}) const override
    {
        const AudioFileItem& item = job.item;
        [[maybe_unused]] const QUrl& destination = job.destination;
        const QMutexLocker lock(&m_mutex);
        m_used.append(settings);
        ProcessingResult result;
        result.sourceFileName = item.fileName();
        result.outputFileName = destination.fileName();
        return result;
    }

    // Returns a copy made under the lock, so the caller can loop over it while further jobs are
    // being recorded.
    QList<ProcessingSettings> used() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_used;
    }

private:
    // Mutable because process() is const in the interface, yet has to lock and append.
    mutable QMutex m_mutex;
    mutable QList<ProcessingSettings> m_used;
};

class TestSettingsPanels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bitDepthHidesForMp3AndKeepsItsChoice();
    void lossyFormatsHideTheDepthAndOpusSaysItsRate_data();
    void lossyFormatsHideTheDepthAndOpusSaysItsRate();
    void keptFormatsFollowTheQueueForTheOpusNote();
    void targetFieldIsEditableOnlyForTheCustomPreset();
    void numberFieldsCommitOnlyWhatTheEngineAccepts_data();
    void numberFieldsCommitOnlyWhatTheEngineAccepts();
    void numberFieldsTakeEitherDecimalMark_data();
    void numberFieldsTakeEitherDecimalMark();
    void numberFieldsFollowTheLanguage();
    void prefixFieldRefusesSlash();
    void numberTextIsReadExactly_data();
    void numberTextIsReadExactly();
    void runUsesTheTextBeingTyped_data();
    void runUsesTheTextBeingTyped();
    void checkBoxesSayWhatTheyDo_data();
    void checkBoxesSayWhatTheyDo();
    void invalidTextBlocksTheRun_data();
    void invalidTextBlocksTheRun();
    void normalisationOffDimsTheLevelControls();
    void newCheckBoxesStartOffAndSetTheirSetting_data();
    void newCheckBoxesStartOffAndSetTheirSetting();
    void limiterIsOffUntilCheckedAndTakesItsAllowance();
    void outputWarningComesAndGoes();

private:
    template <typename T> T* find(const QString& name) const { return m_fixture.find<T>(name); }
    const ProcessingSettings& settings() const { return m_fixture.window()->controller()->settings(); }
    static void choose(SVDropdown* dropdown, const QString& label);
    static QString customLabel() { return LanguageManager::pick(QStringLiteral("Custom"), QStringLiteral("Свой")); }
    static void typeInto(QLineEdit* field, const QString& text);
    static void toggle(QCheckBox* box);
    void makeWindow();
    // A window with two files queued and an output folder, whose renders record their settings.
    std::shared_ptr<SettingsRecorder> makeReadyWindow();
    // Types into `field` and leaves the text uncommitted, the focus still in the field.
    static void typeWithoutCommit(QLineEdit* field, const QString& text);

    WindowFixture m_fixture;
};

void TestSettingsPanels::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettingsPanels::makeWindow()
{
    m_fixture.fakes = FakeServices();
    QVERIFY(m_fixture.open(QSize(1200, 900)));
}

std::shared_ptr<SettingsRecorder> TestSettingsPanels::makeReadyWindow()
{
    m_fixture.closeWindow();
    m_fixture.fakes = FakeServices();
    auto recorder = std::make_shared<SettingsRecorder>();
    BatchControllerServices services = m_fixture.services();
    services.processingService = recorder;
    if (!m_fixture.open(QSize(1200, 900), services, m_fixture.fakes.window())) {
        return recorder;
    }
    m_fixture.chooseOutputFolder();
    m_fixture.window()->controller()->importURLs(GuiTestSupport::audioURLs(m_fixture.path(), 2));
    return recorder;
}

void TestSettingsPanels::typeWithoutCommit(QLineEdit* field, const QString& text)
{
    // A click gives the field the focus as a user would. No Return follows, so the text stays
    // uncommitted.
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // Sends one key event per character, so the field's check runs on each intermediate text, such
    // as "-", "-2" and "-25".
    QTest::keyClicks(field, text);
}

void TestSettingsPanels::init()
{
    QVERIFY(m_fixture.reset());
    makeWindow();
}

void TestSettingsPanels::cleanup()
{
    m_fixture.clear();
    QLocale::setDefault(QLocale::c());
}

// Picks a menu entry by its exact visible text and triggers its action without opening the menu.
void TestSettingsPanels::choose(SVDropdown* dropdown, const QString& label)
{
    const QList<QAction*> actions = dropdown->menu()->actions();
    for (QAction* action : actions) {
        if (action->text() == label) {
            action->trigger();
            return;
        }
    }
    // Ends only this helper: the test is marked as failed, but the calling function continues with
    // its next line.
    QFAIL(qPrintable(QStringLiteral("no option ") + label));
}

void TestSettingsPanels::typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // Return commits the entry, and this is the one step that typeWithoutCommit() leaves out.
    QTest::keyClick(field, Qt::Key_Return);
}

// On the box itself: the check box may be wider than its label.
void TestSettingsPanels::toggle(QCheckBox* box)
{
    // Eight pixels from the left edge lands on the box; the middle of a wide check box could be
    // empty space that ignores the click.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

void TestSettingsPanels::bitDepthHidesForMp3AndKeepsItsChoice()
{
    auto* format = find<SVDropdown>(QStringLiteral("outputFormatDropdown"));
    auto* bitDepth = find<SVSegmentedControl>(QStringLiteral("bitDepthControl"));
    QVERIFY(bitDepth->isVisible());
    // The first segment is 16 bit, which the next line confirms. Choosing it explicitly gives the
    // test a known value to find again later.
    QTest::mouseClick(bitDepth, Qt::LeftButton, Qt::NoModifier, bitDepth->segmentRect(0).center());
    QCOMPARE(settings().bitDepth, OutputBitDepth::bit16);

    choose(format, QStringLiteral("MP3"));
    QCOMPARE(settings().outputFormatMode, OutputFormatMode::mp3);
    // The control is hidden and not reset, so the setting behind it survives the detour through
    // MP3.
    QVERIFY(!bitDepth->isVisible());

    choose(format, QStringLiteral("WAV"));
    QVERIFY(bitDepth->isVisible());
    // selection() gives the value of the chosen segment, 16, and not its index, 0.
    QCOMPARE(bitDepth->selection(), 16);
    QCOMPARE(settings().bitDepth, OutputBitDepth::bit16);

    auto* rate = find<SVSegmentedControl>(QStringLiteral("sampleRateControl"));
    // Segments count from zero, so index 2 is the third one, 48 kHz.
    QTest::mouseClick(rate, Qt::LeftButton, Qt::NoModifier, rate->segmentRect(2).center());
    QCOMPARE(settings().sampleRateMode, SampleRateMode::rate48000);
}

void TestSettingsPanels::lossyFormatsHideTheDepthAndOpusSaysItsRate_data()
{
    // One row for each format; the two flags say whether the depth control and the Opus note
    // should be visible once it is chosen.
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("depthShown");
    QTest::addColumn<bool>("noteShown");
    QTest::newRow("flac") << QStringLiteral("FLAC") << true << false;
    QTest::newRow("m4a") << QStringLiteral("M4A") << false << false;
    QTest::newRow("opus") << QStringLiteral("Opus") << false << true;
    // An empty queue keeps no Opus source.
    QTest::newRow("keep original") << QStringLiteral("Keep original") << true << false;
}
void TestSettingsPanels::lossyFormatsHideTheDepthAndOpusSaysItsRate()
{
    QFETCH(QString, label);
    QFETCH(bool, depthShown);
    QFETCH(bool, noteShown);
    auto* format = find<SVDropdown>(QStringLiteral("outputFormatDropdown"));
    auto* bitDepth = find<SVSegmentedControl>(QStringLiteral("bitDepthControl"));
    auto* note = find<QLabel>(QStringLiteral("opusRateNote"));
    QVERIFY(note);
    // Goes to MP3 first, where the depth is hidden, so that each row causes a real change. "Keep
    // original" is already the setting in a new window, and choosing it directly would prove
    // nothing.
    choose(format, QStringLiteral("MP3"));
    choose(format, label);
    QCOMPARE(bitDepth->isVisible(), depthShown);
    QCOMPARE(note->isVisible(), noteShown);
    // The text is in place even while the note is hidden, so this holds for all the rows.
    QCOMPARE(note->text(), QStringLiteral("Opus is always 48 kHz"));
    if (depthShown) {
        // The third segment keeps the source's depth.
        QTest::mouseClick(bitDepth, Qt::LeftButton, Qt::NoModifier, bitDepth->segmentRect(2).center());
        QCOMPARE(settings().bitDepth, OutputBitDepth::keep);
    }
}

void TestSettingsPanels::keptFormatsFollowTheQueueForTheOpusNote()
{
    auto* note = find<QLabel>(QStringLiteral("opusRateNote"));
    QCOMPARE(settings().outputFormatMode, OutputFormatMode::keepOriginal);
    QVERIFY(!note->isVisible());
    const QString wav = m_fixture.filePath(QStringLiteral("take.wav"));
    const QString ogg = m_fixture.filePath(QStringLiteral("talk.ogg"));
    for (const QString& path : {wav, ogg}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_fixture.window()->controller()->importURLs({QUrl::fromLocalFile(wav)});
    QCOMPARE(m_fixture.window()->controller()->queue().size(), 1);
    QVERIFY(!note->isVisible());
    // Vorbis is kept as Opus.
    m_fixture.window()->controller()->importURLs({QUrl::fromLocalFile(ogg)});
    QTRY_VERIFY(note->isVisible());
    choose(find<SVDropdown>(QStringLiteral("outputFormatDropdown")), QStringLiteral("WAV"));
    QVERIFY(!note->isVisible());
}

void TestSettingsPanels::targetFieldIsEditableOnlyForTheCustomPreset()
{
    auto* preset = find<SVDropdown>(QStringLiteral("presetDropdown"));
    auto* target = find<SVNumberField>(QStringLiteral("targetField"));
    // The custom target is stored apart from the one the preset shows, so the test has to remember
    // it separately.
    const double storedCustom = settings().customTargetLUFS;
    QVERIFY(target->isReadOnly());
    // This is the target of the preset that a new window starts with, shown with one decimal.
    QCOMPARE(target->text(), QStringLiteral("-32.0"));

    // Typing into the greyed field changes nothing.
    QTest::keyClicks(target, QStringLiteral("5"));
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(settings().customTargetLUFS, storedCustom);
    QCOMPARE(target->text(), QStringLiteral("-32.0"));

    choose(preset, QStringLiteral("Custom"));
    QVERIFY(settings().selectedPreset.isCustom);
    QVERIFY(!target->isReadOnly());
    // With the custom preset the field writes to customTargetLUFS, and typing must not switch the
    // preset away.
    typeInto(target, QStringLiteral("-18.5"));
    QCOMPARE(settings().customTargetLUFS, -18.5);
    QVERIFY(settings().selectedPreset.isCustom);

    // A preset with its own target shows it; the custom value stays stored.
    choose(preset, QStringLiteral("Streaming -14 LUFS"));
    QVERIFY(target->isReadOnly());
    QCOMPARE(target->text(), QStringLiteral("-14.0"));
    QCOMPARE(settings().customTargetLUFS, -18.5);

    // Going back shows -18.5 again, which proves that the streaming preset's -14.0 was only
    // displayed and never stored over it.
    choose(preset, QStringLiteral("Custom"));
    QCOMPARE(target->text(), QStringLiteral("-18.5"));
}

void TestSettingsPanels::numberFieldsCommitOnlyWhatTheEngineAccepts_data()
{
    // `stored` tells whether the entry is accepted. `value` counts only when it is, so refused
    // rows carry 0.0 as a filler. `shown` is the tidied number for accepted text and the typed
    // text unchanged for refused text.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("target inside") << "targetField"
                                   << "-23.0" << true << -23.0 << "-23.0";
    // The limits themselves are accepted: -70 and -5 here, -9 and 0 for the ceiling.
    QTest::newRow("target lowest") << "targetField"
                                   << "-70" << true << -70.0 << "-70.0";
    QTest::newRow("target highest") << "targetField"
                                    << "-5.0" << true << -5.0 << "-5.0";
    // Stored values are rounded to one decimal: -18.46 becomes -18.5, in the setting as well as in
    // the field.
    QTest::newRow("target rounded to one decimal") << "targetField"
                                                   << "-18.46" << true << -18.5 << "-18.5";
    QTest::newRow("target too low") << "targetField"
                                    << "-80" << false << 0.0 << "-80";
    // Every keystroke stays: not -10.0 from a dropped last zero.
    QTest::newRow("target far too low") << "targetField"
                                        << "-1000" << false << 0.0 << "-1000";
    QTest::newRow("target too high") << "targetField"
                                     << "-4" << false << 0.0 << "-4";
    QTest::newRow("target positive") << "targetField"
                                     << "3" << false << 0.0 << "3";
    QTest::newRow("ceiling inside") << "truePeakField"
                                    << "-2.5" << true << -2.5 << "-2.5";
    QTest::newRow("ceiling zero") << "truePeakField"
                                  << "0" << true << 0.0 << "0.0";
    QTest::newRow("ceiling lowest") << "truePeakField"
                                    << "-9.0" << true << -9.0 << "-9.0";
    QTest::newRow("ceiling too low") << "truePeakField"
                                     << "-12" << false << 0.0 << "-12";
    QTest::newRow("ceiling positive") << "truePeakField"
                                      << "1.5" << false << 0.0 << "1.5";
    QTest::newRow("only a sign") << "truePeakField"
                                 << "-" << false << 0.0 << "-";
    // Every keystroke stays, letters too: the text is then no value.
    QTest::newRow("not a number") << "truePeakField"
                                  << "abc" << false << 0.0 << "abc";
    // Rounded first, -9.01 would become -9.0 and pass. The range is therefore tested on the exact
    // number, and rounding comes after.
    QTest::newRow("below the lowest by a rounding") << "truePeakField"
                                                    << "-9,01" << false << 0.0 << "-9,01";
}

void TestSettingsPanels::numberFieldsCommitOnlyWhatTheEngineAccepts()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    QFETCH(double, value);
    QFETCH(QString, shown);

    // The target field is read-only under other presets. The ceiling rows do not need this, but it
    // does them no harm.
    choose(find<SVDropdown>(QStringLiteral("presetDropdown")), QStringLiteral("Custom"));
    // Copied after the preset change, so the comparison below sees only what the typing did.
    const ProcessingSettings before = settings();
    auto* edit = find<SVNumberField>(field);
    // Each number field has a hint label named after it, for example targetFieldHint.
    auto* hint = find<QLabel>(field + QStringLiteral("Hint"));
    QVERIFY(hint);
    typeInto(edit, typed);

    const bool target = field == QLatin1String("targetField");
    // Reads the one setting that the field under test writes to.
    const double now = target ? settings().customTargetLUFS : settings().truePeakCeiling;
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->isInvalid(), !stored);
    QCOMPARE(hint->isVisible(), !stored);
    if (stored) {
        QCOMPARE(now, value);
        return;
    }
    // Compares the complete settings, so a refused entry that changed some other value would be
    // noticed too.
    QCOMPARE(settings(), before);
    QCOMPARE(edit->palette().color(QPalette::Text), SVTheme::warning());
    QCOMPARE(hint->text(),
             target ? QStringLiteral("From -70.0 to -5.0 LUFS") : QStringLiteral("From -9.0 to 0.0 dBTP"));

    // Leaving the field keeps the entry and its mark; another setting's change does too.
    find<QLineEdit>(QStringLiteral("prefixField"))->setFocus();
    // Changing the format may refresh the panel from the stored settings, and that refresh must
    // not overwrite the refused text.
    choose(find<SVDropdown>(QStringLiteral("outputFormatDropdown")), QStringLiteral("MP3"));
    QCOMPARE(edit->text(), shown);
    QVERIFY(edit->isInvalid());
    // Only these two values are compared now, because the output format has just been changed and
    // the whole settings differ.
    QCOMPARE(settings().truePeakCeiling, before.truePeakCeiling);
    QCOMPARE(settings().customTargetLUFS, before.customTargetLUFS);

    // A valid value clears the mark and is stored.
    typeInto(edit, target ? QStringLiteral("-20") : QStringLiteral("-3"));
    QVERIFY(!edit->isInvalid());
    QVERIFY(!hint->isVisible());
    QCOMPARE(target ? settings().customTargetLUFS : settings().truePeakCeiling, target ? -20.0 : -3.0);
}

void TestSettingsPanels::numberFieldsTakeEitherDecimalMark_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("keypad");
    // The key is stored as an int and turned back into a Qt::Key when it is pressed.
    QTest::addColumn<int>("decimalKey");
    QTest::addColumn<QString>("shown");

    const AppLanguage russian = AppLanguage::ru;
    const AppLanguage english = AppLanguage::en;
    // The rows cross two languages with two marks and with main keys or keypad. `shown` depends on
    // the language alone: whichever mark is typed, Russian displays a comma and English a point.
    QTest::newRow("ru, full stop") << russian << false << int(Qt::Key_Period) << "-0,5";
    QTest::newRow("ru, comma") << russian << false << int(Qt::Key_Comma) << "-0,5";
    QTest::newRow("ru, keypad full stop") << russian << true << int(Qt::Key_Period) << "-0,5";
    QTest::newRow("ru, keypad comma") << russian << true << int(Qt::Key_Comma) << "-0,5";
    QTest::newRow("en, full stop") << english << false << int(Qt::Key_Period) << "-0.5";
    QTest::newRow("en, comma") << english << false << int(Qt::Key_Comma) << "-0.5";
    QTest::newRow("en, keypad full stop") << english << true << int(Qt::Key_Period) << "-0.5";
    QTest::newRow("en, keypad comma") << english << true << int(Qt::Key_Comma) << "-0.5";
}

void TestSettingsPanels::numberFieldsTakeEitherDecimalMark()
{
    QFETCH(AppLanguage, language);
    QFETCH(bool, keypad);
    QFETCH(int, decimalKey);
    QFETCH(QString, shown);

    // Switches the language of a window that is already open, and only then looks up the field.
    LanguageManager::shared().setSelection(language);
    auto* ceiling = find<SVNumberField>(QStringLiteral("truePeakField"));
    ceiling->setFocus();
    ceiling->selectAll();
    QTest::keyClick(ceiling, Qt::Key_Backspace);
    // The keypad modifier goes with each key of the entry, as a real keypad would send it.
    const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(ceiling, Qt::Key_Minus, modifiers);
    QTest::keyClick(ceiling, Qt::Key_0, modifiers);
    QTest::keyClick(ceiling, static_cast<Qt::Key>(decimalKey), modifiers);
    QTest::keyClick(ceiling, Qt::Key_5, modifiers);
    // The keypad has its own commit key, Enter, which is a different key code from Return.
    QTest::keyClick(ceiling, keypad ? Qt::Key_Enter : Qt::Key_Return, modifiers);

    QCOMPARE(settings().truePeakCeiling, -0.5);
    QVERIFY(!ceiling->isInvalid());
    QCOMPARE(ceiling->text(), shown);

    // keyClicks types what a layout sends for the whole entry, too.
    choose(find<SVDropdown>(QStringLiteral("presetDropdown")), customLabel());
    typeInto(find<SVNumberField>(QStringLiteral("targetField")), QStringLiteral("-16,5"));
    QCOMPARE(settings().customTargetLUFS, -16.5);
    // The mark that was not typed just before, so each language is tried with both in complete
    // entries.
    typeInto(find<SVNumberField>(QStringLiteral("targetField")), QStringLiteral("-17.5"));
    QCOMPARE(settings().customTargetLUFS, -17.5);
}

// The window's language decides the decimal mark, not the system's locale, and a live switch redraws it.
void TestSettingsPanels::numberFieldsFollowTheLanguage()
{
    m_fixture.closeWindow();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    makeWindow();
    auto* ceiling = find<SVNumberField>(QStringLiteral("truePeakField"));
    QCOMPARE(ceiling->text(), QStringLiteral("-1.0"));
    typeInto(ceiling, QStringLiteral("-2,5"));
    QCOMPARE(settings().truePeakCeiling, -2.5);
    QCOMPARE(ceiling->text(), QStringLiteral("-2.5"));
    LanguageManager::shared().setSelection(AppLanguage::ru);
    ceiling = find<SVNumberField>(QStringLiteral("truePeakField"));
    QCOMPARE(ceiling->text(), QStringLiteral("-2,5"));
}

void TestSettingsPanels::prefixFieldRefusesSlash()
{
    auto* prefix = find<QLineEdit>(QStringLiteral("prefixField"));
    // The prefix can be edited only while its check box is on.
    QVERIFY(prefix->isReadOnly());
    toggle(find<QCheckBox>(QStringLiteral("addPrefixCheckBox")));
    QVERIFY(settings().addPrefix);
    QVERIFY(!prefix->isReadOnly());

    prefix->setFocus();
    prefix->selectAll();
    QTest::keyClick(prefix, Qt::Key_Backspace);
    QTest::keyClicks(prefix, QStringLiteral("a/b"));
    // Just the slash is refused; the letters around it arrive as separate key events and stay.
    QCOMPARE(prefix->text(), QStringLiteral("ab"));
    // No Return was pressed, so the prefix is stored with each change, unlike the number fields.
    QCOMPARE(settings().prefix, QStringLiteral("ab"));

    // Pasted text goes through the same check as typed text.
    prefix->insert(QStringLiteral("../x"));
    // Inserted text is refused as a whole: the result is not "ab..x" with just the slash removed.
    QCOMPARE(prefix->text(), QStringLiteral("ab"));
    QCOMPARE(settings().prefix, QStringLiteral("ab"));

    toggle(find<QCheckBox>(QStringLiteral("addPrefixCheckBox")));
    QVERIFY(!settings().addPrefix);
    QVERIFY(prefix->isReadOnly());
    // Switching the option off keeps the text, so it is there when the option is switched on
    // again.
    QCOMPARE(prefix->text(), QStringLiteral("ab"));
}

void TestSettingsPanels::normalisationOffDimsTheLevelControls()
{
    auto* controls = find<QWidget>(QStringLiteral("levelControls"));
    QVERIFY(controls->isEnabled());
    toggle(find<QCheckBox>(QStringLiteral("normalizeCheckBox")));
    QVERIFY(!settings().normalizeLoudness);
    QVERIFY(!controls->isEnabled());
    // Disabled and dimmed are two separate things: the effect draws the fading and has to be
    // switched on as well.
    QVERIFY(controls->graphicsEffect() && controls->graphicsEffect()->isEnabled());
    // The value stays readable while the controls are dimmed; it is not cleared.
    QCOMPARE(find<SVNumberField>(QStringLiteral("truePeakField"))->text(), QStringLiteral("-1.0"));
}

void TestSettingsPanels::newCheckBoxesStartOffAndSetTheirSetting_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("album") << QStringLiteral("albumCheckBox");
    QTest::newRow("dual mono") << QStringLiteral("dualMonoCheckBox");
    QTest::newRow("skip up to date") << QStringLiteral("skipUpToDateCheckBox");
    QTest::newRow("accept damaged") << QStringLiteral("acceptDamagedCheckBox");
}

void TestSettingsPanels::newCheckBoxesStartOffAndSetTheirSetting()
{
    QFETCH(QString, box);
    // Maps a check box to the setting behind it. The last line takes any other name as
    // skipUpToDate, so a new row in the table needs its own branch here.
    const auto isOn = [this, &box] {
        if (box == QLatin1String("albumCheckBox")) {
            return settings().albumMode == AlbumMode::perFolder;
        }
        if (box == QLatin1String("acceptDamagedCheckBox")) {
            return settings().acceptDamaged;
        }
        return box == QLatin1String("dualMonoCheckBox") ? settings().dualMono : settings().skipUpToDate;
    };
    auto* check = find<QCheckBox>(box);
    QVERIFY(check && check->isVisible());
    QVERIFY(!check->isChecked());
    QVERIFY(!isOn());
    toggle(check);
    QVERIFY(isOn());
    QVERIFY(check->isChecked());
    toggle(check);
    // The second click has to take the setting back, which shows that the box is linked in both
    // directions.
    QVERIFY(!isOn());
    if (box == QLatin1String("albumCheckBox")) {
        // isOn() only says that the mode is not perFolder; this pins it to off.
        QCOMPARE(settings().albumMode, AlbumMode::off);
    }
}

void TestSettingsPanels::limiterIsOffUntilCheckedAndTakesItsAllowance()
{
    auto* box = find<QCheckBox>(QStringLiteral("limitPeaksCheckBox"));
    auto* allowance = find<SVDropdown>(QStringLiteral("limiterReductionControl"));
    auto* group = find<QWidget>(QStringLiteral("limiterReductionGroup"));
    QVERIFY(box && allowance && group);
    QCOMPARE(box->text(), QStringLiteral("Limit peaks to reach the target"));
    QVERIFY(!box->isChecked());
    QVERIFY(!settings().limitPeaks);
    QCOMPARE(allowance->selection(), 6);
    QVERIFY(!group->isEnabled());
    QVERIFY(group->graphicsEffect()->isEnabled());

    toggle(box);
    QVERIFY(settings().limitPeaks);
    QVERIFY(group->isEnabled());
    QVERIFY(!group->graphicsEffect()->isEnabled());
    QCOMPARE(settings().effectiveLimiterAllowanceDB(), 6.0);
    choose(allowance, QStringLiteral("9 dB"));
    QCOMPARE(settings().limiterAllowanceDB, 9.0);
    QCOMPARE(allowance->selection(), 9);

    // Without normalisation there is no gain to limit.
    toggle(find<QCheckBox>(QStringLiteral("normalizeCheckBox")));
    QCOMPARE(settings().effectiveLimiterAllowanceDB(), 0.0);
    QVERIFY(settings().limitPeaks);
}

void TestSettingsPanels::outputWarningComesAndGoes()
{
    auto* row = find<QWidget>(QStringLiteral("outputWarningRow"));
    QVERIFY(!row->isVisible());
    m_fixture.fakes.paths->warning = QStringLiteral("Sonavel can't write to this folder.");
    m_fixture.fakes.panels->destination = QUrl::fromLocalFile(m_fixture.path());
    m_fixture.window()->model()->chooseOutputFolder();
    QVERIFY(row->isVisible());
    QCOMPARE(find<QLabel>(QStringLiteral("outputWarningLabel"))->text(), *m_fixture.fakes.paths->warning);

    m_fixture.fakes.paths->warning.reset();
    m_fixture.window()->model()->chooseOutputFolder();
    QVERIFY(!row->isVisible());
}

// Covers the parser alone, without a range: "+3" counts as a number here although neither field
// would accept it.
void TestSettingsPanels::numberTextIsReadExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("whole") << "-20" << true << -20.0;
    QTest::newRow("point") << "-16.5" << true << -16.5;
    QTest::newRow("comma") << "-16,5" << true << -16.5;
    // The parser must not round. If -9.01 came back as -9.0, the range check could no longer
    // refuse it.
    QTest::newRow("more decimals kept exact") << "-9,01" << true << -9.01;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    // U+2212 is the typographic minus, which text copied from a document may contain in place of
    // the hyphen.
    QTest::newRow("minus sign character") << "\u22124.5" << true << -4.5;
    QTest::newRow("leading mark") << ",5" << true << 0.5;
    QTest::newRow("trailing mark") << "-5." << true << -5.0;
    QTest::newRow("spaces around") << " -3 " << true << -3.0;
    QTest::newRow("two commas") << "-2,0,5" << false << 0.0;
    QTest::newRow("point and comma") << "-1.5,5" << false << 0.0;
    // Qt's general number conversion accepts exponents and "inf", so passing the text straight to
    // it would let these rows through.
    QTest::newRow("exponent") << "1e-1" << false << 0.0;
    QTest::newRow("two signs") << "--1" << false << 0.0;
    QTest::newRow("sign after digits") << "1-" << false << 0.0;
    QTest::newRow("space inside") << "-1 5" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    // Arabic-Indic digits. Unicode classes them as decimal digits, so a check by character class
    // would accept them.
    QTest::newRow("other digits") << "\u0661\u0662" << false << 0.0;
    QTest::newRow("only a sign") << "-" << false << 0.0;
    QTest::newRow("only a mark") << "." << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void TestSettingsPanels::numberTextIsReadExactly()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    // An empty optional means "no number", which keeps refused text apart from a real 0.
    const std::optional<double> parsed = SVNumberField::parse(text);
    QCOMPARE(parsed.has_value(), isNumber);
    if (isNumber) {
        QCOMPARE(*parsed, value);
    }
}

void TestSettingsPanels::runUsesTheTextBeingTyped_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // Selects how the run is started: "button" clicks Process, "keypad" presses Ctrl+Enter, and
    // other values press Ctrl+Return.
    QTest::addColumn<QString>("start");
    QTest::addColumn<double>("used");

    QTest::newRow("target, Ctrl+Return") << AppLanguage::en << "targetField"
                                         << "-25"
                                         << "shortcut" << -25.0;
    // The pending text goes through the same rounding as a committed one: -18.46 is used as -18.5.
    QTest::newRow("target, button") << AppLanguage::en << "targetField"
                                    << "-18.46"
                                    << "button" << -18.5;
    QTest::newRow("ru ceiling, Ctrl+Return") << AppLanguage::ru << "truePeakField"
                                             << "-2,5"
                                             << "shortcut" << -2.5;
    QTest::newRow("ru ceiling, keypad Ctrl+Enter") << AppLanguage::ru << "truePeakField"
                                                   << "-3.5"
                                                   << "keypad" << -3.5;
}

// What the field shows when the run starts is what every render uses, without Tab or Return first.
void TestSettingsPanels::runUsesTheTextBeingTyped()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, start);
    QFETCH(double, used);

    LanguageManager::shared().setSelection(language);
    const std::shared_ptr<SettingsRecorder> recorder = makeReadyWindow();
    choose(find<SVDropdown>(QStringLiteral("presetDropdown")), customLabel());
    typeInto(find<SVNumberField>(QStringLiteral("targetField")), QStringLiteral("-20"));
    auto* edit = find<SVNumberField>(field);
    typeWithoutCommit(edit, typed);
    QVERIFY(edit->hasFocus());

    auto* process = find<QPushButton>(QStringLiteral("processButton"));
    QVERIFY(process->isEnabled());
    if (start == QLatin1String("button")) {
        QTest::mouseClick(process, Qt::LeftButton);
    } else if (start == QLatin1String("keypad")) {
        QTest::keyClick(edit, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    } else {
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    }
    WindowModel* wm = m_fixture.window()->model();
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    const bool target = field == QLatin1String("targetField");
    QCOMPARE(target ? settings().customTargetLUFS : settings().truePeakCeiling, used);
    QCOMPARE(recorder->used().size(), 2);
    for (const ProcessingSettings& each : recorder->used()) {
        QCOMPARE(target ? each.effectiveTargetLUFS() : each.truePeakCeiling, used);
    }
}

void TestSettingsPanels::checkBoxesSayWhatTheyDo_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("dualMonoLabel");
    QTest::addColumn<QString>("albumTipStart");
    QTest::newRow("en") << AppLanguage::en << "Treat mono files as played on two speakers (dual mono)"
                        << "Gives every track";
    QTest::newRow("ru") << AppLanguage::ru << "Считать моно-файлы звучащими на двух колонках (двойное моно)"
                        << "Даёт всем трекам";
}

// Each option's tooltip says what it does and when to use it, in the window's language.
void TestSettingsPanels::checkBoxesSayWhatTheyDo()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, dualMonoLabel);
    QFETCH(QString, albumTipStart);

    // The window from init() is already open, so its labels and tooltips have to change in place.
    LanguageManager::shared().setSelection(language);
    QCOMPARE(find<QCheckBox>(QStringLiteral("dualMonoCheckBox"))->text(), dualMonoLabel);
    QVERIFY(find<QCheckBox>(QStringLiteral("albumCheckBox"))->toolTip().startsWith(albumTipStart));
    // The expected texts are fetched after the language switch, so both sides of the comparison
    // use this row's language. The fixed beginnings above show that the text really differs
    // between languages.
    const QList<std::pair<const char*, QString>> tips{{"albumCheckBox", L::albumTip()},
                                                      {"dualMonoCheckBox", L::dualMonoTip()},
                                                      {"limitPeaksCheckBox", L::limitPeaksTip()},
                                                      {"skipUpToDateCheckBox", L::skipUpToDateTip()}};
    for (const auto& [name, tip] : tips) {
        QCOMPARE(find<QCheckBox>(QLatin1String(name))->toolTip(), tip);
    }
}

void TestSettingsPanels::invalidTextBlocksTheRun_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // The complete message, with the limits written in the language's own decimal mark: -9.0 in
    // English, -9,0 in Russian.
    QTest::addColumn<QString>("reason");

    QTest::newRow("ceiling above zero") << AppLanguage::en << "truePeakField"
                                        << "3"
                                        << "Fix the true-peak ceiling: from -9.0 to 0.0 dBTP";
    QTest::newRow("ru ceiling above zero") << AppLanguage::ru << "truePeakField"
                                           << "3"
                                           << "Исправьте потолок истинного пика: от -9,0 до 0,0 dBTP";
    // Shows that the button uses the exact number too: rounded to -9.0 this entry would pass, and
    // the run would start.
    QTest::newRow("ru ceiling just below the lowest") << AppLanguage::ru << "truePeakField"
                                                      << "-9,01"
                                                      << "Исправьте потолок истинного пика: от -9,0 до 0,0 dBTP";
    QTest::newRow("target with two marks") << AppLanguage::en << "targetField"
                                           << "-2,0,5"
                                           << "Fix the target loudness: from -70.0 to -5.0 LUFS";
    QTest::newRow("ru target with an exponent") << AppLanguage::ru << "targetField"
                                                << "1e-1"
                                                << "Исправьте целевую громкость: от -70,0 до -5,0 LUFS";
}

// An invalid text, committed or still being typed, holds Process back and says why; no run uses the last value.
void TestSettingsPanels::invalidTextBlocksTheRun()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, reason);

    LanguageManager::shared().setSelection(language);
    const std::shared_ptr<SettingsRecorder> recorder = makeReadyWindow();
    choose(find<SVDropdown>(QStringLiteral("presetDropdown")), customLabel());
    const ProcessingSettings before = settings();
    auto* edit = find<SVNumberField>(field);
    auto* process = find<QPushButton>(QStringLiteral("processButton"));
    auto* note = find<SVElidedLabel>(QStringLiteral("footerNoteText"));
    QVERIFY(process->isEnabled());

    // Still being typed: the text is shown as it is, every keystroke kept.
    typeWithoutCommit(edit, typed);
    QCOMPARE(edit->text(), typed);
    QVERIFY(edit->isInvalid());
    QVERIFY(!process->isEnabled());
    QCOMPARE(process->toolTip(), reason);
    QCOMPARE(note->text(), reason);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_fixture.window()->model()->screenState(), AppScreenState::idle);

    // Committed, then left: still held back, the stored value untouched.
    QTest::keyClick(edit, Qt::Key_Return);
    find<QLineEdit>(QStringLiteral("prefixField"))->setFocus();
    QTest::keyClick(find<QLineEdit>(QStringLiteral("prefixField")), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_fixture.window()->model()->screenState(), AppScreenState::idle);
    QVERIFY(!process->isEnabled());
    QCOMPARE(note->text(), reason);
    QCOMPARE(settings(), before);
    QVERIFY(recorder->used().isEmpty());

    // Mended: the reason goes and the run takes the new value.
    typeWithoutCommit(edit, field == QLatin1String("targetField") ? QStringLiteral("-21") : QStringLiteral("-2"));
    QVERIFY(!edit->isInvalid());
    QVERIFY(process->isEnabled());
    QVERIFY(note->text().isEmpty());
    QTest::mouseClick(process, Qt::LeftButton);
    QTRY_COMPARE(m_fixture.window()->model()->screenState(), AppScreenState::completed);
    QCOMPARE(field == QLatin1String("targetField") ? settings().customTargetLUFS : settings().truePeakCeiling,
             field == QLatin1String("targetField") ? -21.0 : -2.0);
}

// The test class lives in a .cpp file, so the moc output has to be included after it for its slots
// to be found.
QTEST_MAIN(TestSettingsPanels)
#include "tst_gui_settings.moc"
