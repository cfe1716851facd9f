#include "model/AudioCategory.h"
#include "model/LoudnessPreset.h"
#include "model/OutputBitDepth.h"
#include "model/OutputFormatMode.h"
#include "model/ProcessingOutcome.h"
#include "model/ProcessingSettings.h"
#include "model/ProcessingStatus.h"
#include "model/SampleRateMode.h"
#include "model/SourceAudioFormat.h"
#include "text/LanguageManager.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

#include <functional>

using TextFunction = std::function<QString()>;
using SettingsChange = std::function<void(ProcessingSettings&)>;
// Qt Test stores and fetches column values through Qt's metatype system, which these macros
// register the types with. They stand at global scope because the macro specialises a Qt template,
// which can't be done from inside the unnamed namespace below.
Q_DECLARE_METATYPE(TextFunction)
Q_DECLARE_METATYPE(SettingsChange)
Q_DECLARE_METATYPE(LoudnessPreset)
Q_DECLARE_METATYPE(ProcessingStatus)

namespace {

// The raw values of `allCases`, in order, and whether each raw value builds its own case back.
template <typename E, typename Raw, typename RawOf, typename FromRaw>
QList<Raw> rawValuesRoundTrip(const QList<E>& cases, RawOf rawOf, FromRaw fromRaw)
{
    QList<Raw> raws;
    for (E value : cases) {
        // Both a missing result and a different case count as a failure. If two cases shared a raw
        // value, that value could build only one of them back, so the other would be caught here.
        const std::optional<E> back = fromRaw(rawOf(value));
        if (!back || *back != value) {
            // QCOMPARE can't be used in a function that returns a value, so a failure is reported
            // as an empty list. It differs from every expected list below, since none of those is
            // empty.
            return {};
        }
        raws.append(rawOf(value));
    }
    return raws;
}

} // namespace

// Qt Test runs initTestCase first and then the other private slots in declaration order. A slot
// with the `_data` suffix fills the rows for the slot of the same name, which then runs once per
// row.
class TestModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rawValuesAndOrder();
    void fromRawValueIsExact();
    void labels_data();
    void labels();
    void builtInPresets();
    void presetDisplayLabels_data();
    void presetDisplayLabels();
    void effectiveTarget_data();
    void effectiveTarget();
    void settingsDefaults();
    void settingsEquality_data();
    void settingsEquality();
    void statusEquality_data();
    void statusEquality();

private:
    // Changes the one shared manager and does not restore the earlier language. It works only
    // after initTestCase has installed that manager.
    void select(AppLanguage language) { LanguageManager::shared().setSelection(language); }

    // A member, so that the folder with the settings file lasts as long as the test object; its
    // destructor removes the folder.
    QTemporaryDir m_dir;
};

void TestModel::initTestCase()
{
    // Moves Qt's standard locations to test folders, so the user's own settings are left alone.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Gets a settings path inside the temporary folder and a fixed language list, so the run does
    // not depend on the machine it is on.
    LanguageManager::installShared(std::make_unique<LanguageManager>(m_dir.filePath(QStringLiteral("settings.ini")),
                                                                     QStringList{QStringLiteral("en-US")}));
}

void TestModel::rawValuesAndOrder()
{
    QCOMPARE((rawValuesRoundTrip<SourceAudioFormat, QString>(
                 SourceAudioFormats::allCases(), SourceAudioFormats::rawValue, SourceAudioFormats::fromRawValue)),
             (QStringList{u"wav"_s, u"aiff"_s, u"aif"_s, u"mp3"_s, u"m4a"_s, u"caf"_s, u"flac"_s, u"opus"_s, u"ogg"_s,
                          u"oga"_s, u"wv"_s, u"aac"_s, u"wma"_s, u"mp4"_s, u"mov"_s, u"mkv"_s, u"webm"_s, u"m4v"_s}));
    QCOMPARE(SourceAudioFormats::allRawValues(),
             (QStringList{u"wav"_s, u"aiff"_s, u"aif"_s, u"mp3"_s, u"m4a"_s, u"caf"_s, u"flac"_s, u"opus"_s, u"ogg"_s,
                          u"oga"_s, u"wv"_s, u"aac"_s, u"wma"_s, u"mp4"_s, u"mov"_s, u"mkv"_s, u"webm"_s, u"m4v"_s}));
    QCOMPARE((rawValuesRoundTrip<AudioCategory, QString>(AudioCategories::allCases(), AudioCategories::rawValue,
                                                         AudioCategories::fromRawValue)),
             (QStringList{QStringLiteral("music"), QStringLiteral("ambience"), QStringLiteral("sfx"),
                          QStringLiteral("voice"), QStringLiteral("other")}));
    QCOMPARE((rawValuesRoundTrip<OutputFormatMode, QString>(OutputFormatModes::allCases(), OutputFormatModes::rawValue,
                                                            OutputFormatModes::fromRawValue)),
             (QStringList{u"keepOriginal"_s, u"wav"_s, u"aiff"_s, u"flac"_s, u"caf"_s, u"mp3"_s, u"m4a"_s, u"opus"_s}));
    QCOMPARE(
        (rawValuesRoundTrip<SampleRateMode, QString>(SampleRateModes::allCases(), SampleRateModes::rawValue,
                                                     SampleRateModes::fromRawValue)),
        (QStringList{QStringLiteral("preserveOriginal"), QStringLiteral("rate44100"), QStringLiteral("rate48000")}));
    QCOMPARE((rawValuesRoundTrip<OutputBitDepth, int>(OutputBitDepths::allCases(), OutputBitDepths::rawValue,
                                                      OutputBitDepths::fromRawValue)),
             (QList<int>{16, 24, 0}));
    QCOMPARE((rawValuesRoundTrip<ProcessingOutcome, QString>(
                 QList<ProcessingOutcome>{ProcessingOutcome::success, ProcessingOutcome::peakLimited,
                                          ProcessingOutcome::failed, ProcessingOutcome::cancelled},
                 ProcessingOutcomes::rawValue, ProcessingOutcomes::fromRawValue)),
             (QStringList{QStringLiteral("Success"), QStringLiteral("Peak limited"), QStringLiteral("Failed"),
                          QStringLiteral("Cancelled")}));
}

// A lookup matches the whole raw value, with no trimming, case folding or nearest match. Comparing
// the optional with a case checks in one step that there is a result and that it is the right one.
void TestModel::fromRawValueIsExact()
{
    QVERIFY(SourceAudioFormats::fromRawValue(QStringLiteral("wav")) == SourceAudioFormat::wav);
    QVERIFY(!SourceAudioFormats::fromRawValue(QStringLiteral("WAV")));
    QVERIFY(!SourceAudioFormats::fromRawValue(QStringLiteral(" wav")));
    QVERIFY(!SourceAudioFormats::fromRawValue(QString()));
    // 20 lies between the valid depths 16 and 24 and must not be moved to either.
    QVERIFY(!OutputBitDepths::fromRawValue(20));
    // Zero is a real raw value here, so a caller has to test whether the optional is set and not
    // whether the number is nonzero.
    QVERIFY(OutputBitDepths::fromRawValue(0) == OutputBitDepth::keep);
    QVERIFY(!OutputFormatModes::fromRawValue(QStringLiteral("keeporiginal")));
    // The raw value is "rate44100"; the bare number is not accepted.
    QVERIFY(!SampleRateModes::fromRawValue(QStringLiteral("44100")));
    QVERIFY(!AudioCategories::fromRawValue(QStringLiteral("Music")));
    // The enumerator is spelled `success`, but its raw value is "Success".
    QVERIFY(!ProcessingOutcomes::fromRawValue(QStringLiteral("success")));
}

// A row holds a function instead of a finished string, because the text depends on the language
// selected later, when the row runs.
void TestModel::labels_data()
{
    QTest::addColumn<TextFunction>("label");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    // These helpers capture the enum by value, since the stored functions are called after this
    // slot has returned and its parameters are gone.
    auto format = [](OutputFormatMode mode) { return TextFunction([mode] { return OutputFormatModes::label(mode); }); };
    auto rate = [](SampleRateMode mode) { return TextFunction([mode] { return SampleRateModes::label(mode); }); };
    auto depth = [](OutputBitDepth d) { return TextFunction([d] { return OutputBitDepths::label(d); }); };

    QTest::newRow("keepOriginal") << format(OutputFormatMode::keepOriginal) << QStringLiteral("Keep original")
                                  << QStringLiteral("Как в оригинале");
    QTest::newRow("format wav") << format(OutputFormatMode::wav) << QStringLiteral("WAV") << QStringLiteral("WAV");
    QTest::newRow("format aiff") << format(OutputFormatMode::aiff) << QStringLiteral("AIFF") << QStringLiteral("AIFF");
    QTest::newRow("format mp3") << format(OutputFormatMode::mp3) << QStringLiteral("MP3") << QStringLiteral("MP3");
    QTest::newRow("format caf") << format(OutputFormatMode::caf) << QStringLiteral("CAF") << QStringLiteral("CAF");
    QTest::newRow("format flac") << format(OutputFormatMode::flac) << u"FLAC"_s << u"FLAC"_s;
    QTest::newRow("format m4a") << format(OutputFormatMode::m4a) << u"M4A"_s << u"M4A"_s;
    QTest::newRow("format opus") << format(OutputFormatMode::opus) << u"Opus"_s << u"Opus"_s;
    // Three settings share one Russian text, "Как в оригинале", while their English labels differ:
    // "Keep original", "Preserve original" and "Keep".
    QTest::newRow("preserveOriginal") << rate(SampleRateMode::preserveOriginal) << QStringLiteral("Preserve original")
                                      << QStringLiteral("Как в оригинале");
    // Russian units and decimal comma: кГц, бит.
    QTest::newRow("rate44100") << rate(SampleRateMode::rate44100) << QStringLiteral("44.1 kHz")
                               << QStringLiteral("44,1 кГц");
    QTest::newRow("rate48000") << rate(SampleRateMode::rate48000) << QStringLiteral("48 kHz")
                               << QStringLiteral("48 кГц");
    QTest::newRow("bit16") << depth(OutputBitDepth::bit16) << QStringLiteral("16-bit") << QStringLiteral("16 бит");
    QTest::newRow("bit24") << depth(OutputBitDepth::bit24) << QStringLiteral("24-bit") << QStringLiteral("24 бит");
    QTest::newRow("keep depth") << depth(OutputBitDepth::keep) << u"Keep"_s << u"Как в оригинале"_s;
}

// Calls the same function under both languages, so a label that kept its first text would fail the
// second comparison.
void TestModel::labels()
{
    QFETCH(TextFunction, label);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    select(AppLanguage::en);
    QCOMPARE(label(), english);
    select(AppLanguage::ru);
    QCOMPARE(label(), russian);
}

void TestModel::builtInPresets()
{
    // Each entry gives the id, the English name, the target in LUFS and the custom flag. Only the
    // last one has no target, and only there is the flag true.
    const QList<LoudnessPreset> expected{
        {QStringLiteral("theatre_ambience"), QStringLiteral("Theatre Ambience"), -32.0, false},
        {QStringLiteral("active_ambience"), QStringLiteral("Active Ambience"), -29.0, false},
        {QStringLiteral("music_playback"), QStringLiteral("Music / Playback"), -26.0, false},
        {QStringLiteral("voice_dialogue"), QStringLiteral("Voice / Dialogue"), -23.0, false},
        {QStringLiteral("podcast"), QStringLiteral("Podcast"), -16.0, false},
        {QStringLiteral("streaming"), QStringLiteral("Streaming"), -14.0, false},
        {QStringLiteral("custom"), QStringLiteral("Custom"), std::nullopt, true},
    };
    // The sizes are compared first, so that the loop can't index past the end of a shorter
    // built-in list.
    QCOMPARE(LoudnessPreset::builtIn().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QVERIFY2(LoudnessPreset::builtIn().at(i) == expected.at(i), qPrintable(expected.at(i).id));
    }
    // Index 4 counts from zero and is the podcast entry. Ids are case-sensitive, so "Podcast"
    // finds nothing.
    QVERIFY(LoudnessPreset::withId(QStringLiteral("podcast")) == expected.at(4));
    QVERIFY(!LoudnessPreset::withId(QStringLiteral("Podcast")));
}

// The label lists are matched to the built-in presets by position. A new or moved preset needs the
// same change in both lists, or `at(i)` pairs it with the wrong text or runs past the end.
void TestModel::presetDisplayLabels_data()
{
    QTest::addColumn<LoudnessPreset>("preset");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    const QList<LoudnessPreset>& builtIn = LoudnessPreset::builtIn();
    const QStringList english{QStringLiteral("Theatre Ambience -32 LUFS"),
                              QStringLiteral("Active Ambience -29 LUFS"),
                              QStringLiteral("Music / Playback -26 LUFS"),
                              QStringLiteral("Voice / Dialogue -23 LUFS"),
                              QStringLiteral("Podcast -16 LUFS"),
                              QStringLiteral("Streaming -14 LUFS"),
                              QStringLiteral("Custom")};
    const QStringList russian{QStringLiteral("Театральная атмосфера -32 LUFS"),
                              QStringLiteral("Активная атмосфера -29 LUFS"),
                              QStringLiteral("Музыка / Воспроизведение -26 LUFS"),
                              QStringLiteral("Голос / Диалог -23 LUFS"),
                              QStringLiteral("Подкаст -16 LUFS"),
                              QStringLiteral("Стриминг -14 LUFS"),
                              QStringLiteral("Свой")};
    for (qsizetype i = 0; i < builtIn.size(); ++i) {
        QTest::newRow(qPrintable(builtIn.at(i).id)) << builtIn.at(i) << english.at(i) << russian.at(i);
    }

    // An id outside the table keeps its own name in both languages. The target is shown as a whole
    // number: -18.4 becomes -18, which rounding and cutting off would both give.
    QTest::newRow("unknown id, -18.4") << LoudnessPreset{QStringLiteral("mine"), QStringLiteral("Broadcast EU"), -18.4,
                                                         false}
                                       << QStringLiteral("Broadcast EU -18 LUFS")
                                       << QStringLiteral("Broadcast EU -18 LUFS");
    // Without a target the label is the name alone, with no unit after it.
    QTest::newRow("unknown id, no target")
        << LoudnessPreset{QStringLiteral("mine"), QStringLiteral("Мой"), std::nullopt, true} << QStringLiteral("Мой")
        << QStringLiteral("Мой");
    // A known id is named by the table, whatever its `name` field holds.
    QTest::newRow("known id, other name")
        << LoudnessPreset{QStringLiteral("podcast"), QStringLiteral("Something else"), -16.0, false}
        << QStringLiteral("Podcast -16 LUFS") << QStringLiteral("Подкаст -16 LUFS");
    // A positive target gets no plus sign: 3.0 is shown as "3 LUFS".
    QTest::newRow("positive target") << LoudnessPreset{QStringLiteral("mine"), QStringLiteral("Loud"), 3.0, false}
                                     << QStringLiteral("Loud 3 LUFS") << QStringLiteral("Loud 3 LUFS");
}

void TestModel::presetDisplayLabels()
{
    QFETCH(LoudnessPreset, preset);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    select(AppLanguage::en);
    QCOMPARE(preset.localizedDisplayLabel(), english);
    select(AppLanguage::ru);
    QCOMPARE(preset.localizedDisplayLabel(), russian);
}

// The preset's own target counts only when it has one and its custom flag is false; otherwise the
// custom target is used. The four rows cover both states of each condition.
void TestModel::effectiveTarget_data()
{
    QTest::addColumn<LoudnessPreset>("preset");
    QTest::addColumn<double>("customTarget");
    QTest::addColumn<double>("effective");

    // The optional is dereferenced without a check, so "podcast" and "custom" have to stay in the
    // built-in table. The preset's -16 wins over the custom -20 here.
    QTest::newRow("preset target") << *LoudnessPreset::withId(QStringLiteral("podcast")) << -20.0 << -16.0;
    QTest::newRow("custom preset") << *LoudnessPreset::withId(QStringLiteral("custom")) << -20.0 << -20.0;
    // The flag outweighs a stored target: -10 is ignored and -20 is used.
    QTest::newRow("custom preset ignores its target")
        << LoudnessPreset{QStringLiteral("custom"), QStringLiteral("Custom"), -10.0, true} << -20.0 << -20.0;
    // With neither a flag nor a target, the custom -24.5 is the fallback.
    QTest::newRow("non-custom without target")
        << LoudnessPreset{QStringLiteral("mine"), QStringLiteral("Mine"), std::nullopt, false} << -24.5 << -24.5;
}

void TestModel::effectiveTarget()
{
    QFETCH(LoudnessPreset, preset);
    QFETCH(double, customTarget);
    QFETCH(double, effective);

    ProcessingSettings settings;
    settings.selectedPreset = preset;
    settings.customTargetLUFS = customTarget;
    QCOMPARE(settings.effectiveTargetLUFS(), effective);
}

void TestModel::settingsDefaults()
{
    const ProcessingSettings settings;
    QVERIFY(settings.normalizeLoudness);
    QVERIFY(settings.selectedPreset == LoudnessPreset::builtIn().first());
    QCOMPARE(settings.customTargetLUFS, -32.0);
    QCOMPARE(settings.truePeakCeiling, -1.0);
    QCOMPARE(settings.sampleRateMode, SampleRateMode::preserveOriginal);
    QCOMPARE(settings.bitDepth, OutputBitDepth::bit24);
    QCOMPARE(settings.outputFormatMode, OutputFormatMode::keepOriginal);
    QVERIFY(!settings.outputFolderURL);
    QVERIFY(settings.revealOutputWhenComplete);
    QVERIFY(!settings.addPrefix);
    QCOMPARE(settings.prefix, QStringLiteral("LUFS_"));
    // The default preset, Theatre Ambience, and the default custom target are both -32, so this
    // holds whichever of the two is used.
    QCOMPARE(settings.effectiveTargetLUFS(), -32.0);
}

// Each row is a change applied to default settings. A row expecting false shows that the changed
// field takes part in the comparison.
void TestModel::settingsEquality_data()
{
    QTest::addColumn<SettingsChange>("change");
    QTest::addColumn<bool>("equal");

    QTest::newRow("unchanged") << SettingsChange([](ProcessingSettings&) {}) << true;
    // Differs from the default prefix "LUFS_" by the underscore alone.
    QTest::newRow("prefix") << SettingsChange([](ProcessingSettings& s) { s.prefix = QStringLiteral("LUFS"); })
                            << false;
    QTest::newRow("preset") << SettingsChange([](ProcessingSettings& s) {
        s.selectedPreset = LoudnessPreset::builtIn().at(1);
    }) << false;
    // Goes from no folder to some folder. Building the URL does not touch the disk, so the path
    // need not exist.
    QTest::newRow("output folder") << SettingsChange([](ProcessingSettings& s) {
        s.outputFolderURL = QUrl::fromLocalFile(QStringLiteral("/tmp/out"));
    }) << false;
    QTest::newRow("reveal") << SettingsChange([](ProcessingSettings& s) { s.revealOutputWhenComplete = false; })
                            << false;
}

void TestModel::settingsEquality()
{
    QFETCH(SettingsChange, change);
    QFETCH(bool, equal);

    ProcessingSettings changed;
    change(changed);
    QCOMPARE(ProcessingSettings() == changed, equal);
}

void TestModel::statusEquality_data()
{
    QTest::addColumn<ProcessingStatus>("a");
    QTest::addColumn<ProcessingStatus>("b");
    QTest::addColumn<bool>("equal");

    const JobError x = JobError::diskFull(QStringLiteral("x"));
    QTest::newRow("ready, ready") << ProcessingStatus::ready() << ProcessingStatus::ready() << true;
    QTest::newRow("default is ready") << ProcessingStatus() << ProcessingStatus::ready() << true;
    QTest::newRow("ready, done") << ProcessingStatus::ready() << ProcessingStatus::done() << false;
    QTest::newRow("failed, same error") << ProcessingStatus::failed(x) << ProcessingStatus::failed(x) << true;
    QTest::newRow("failed, other detail")
        << ProcessingStatus::failed(x) << ProcessingStatus::failed(JobError::diskFull(QStringLiteral("y"))) << false;
    QTest::newRow("failed, other kind") << ProcessingStatus::failed(x)
                                        << ProcessingStatus::failed(JobError::readOnlyDisk(QStringLiteral("x")))
                                        << false;
    QTest::newRow("failed, other payload")
        << ProcessingStatus::failed(JobError::undecodableStretches({{1, 2}}))
        << ProcessingStatus::failed(JobError::undecodableStretches({{1, 3}})) << false;
    QTest::newRow("failed vs warning") << ProcessingStatus::failed(x) << ProcessingStatus::warning() << false;
    QTest::newRow("warning, warning") << ProcessingStatus::warning() << ProcessingStatus::warning() << true;
    QTest::newRow("failed cancelled vs cancelled")
        << ProcessingStatus::failed(JobError::cancelled()) << ProcessingStatus::cancelled() << false;
}

// Compares in both directions, so an operator that treats its two sides differently is caught.
void TestModel::statusEquality()
{
    QFETCH(ProcessingStatus, a);
    QFETCH(ProcessingStatus, b);
    QFETCH(bool, equal);

    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
