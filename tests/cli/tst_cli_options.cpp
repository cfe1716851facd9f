#include "cli/CliOptions.h"
#include "cli/CliTexts.h"
#include "files/CSVReportService.h"
#include "text/LanguageManager.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

// These types travel through test columns, where addColumn and QFETCH look values up by meta type.
// The macro has to stand at global scope, so these lines stay outside the unnamed namespace below.
Q_DECLARE_METATYPE(CliOptions)
Q_DECLARE_METATYPE(CliUsageError::Kind)
Q_DECLARE_METATYPE(std::optional<AppLanguage>)

using namespace Qt::StringLiterals;

namespace {

// Puts a program name in front, as a real argument list has, so the rows can list just what a user
// types. For example {"-h"} becomes {"sonavel-cli", "-h"}.
QStringList command(const QStringList& arguments)
{
    return QStringList{QStringLiteral("sonavel-cli")} + arguments;
}

// The value expected from "-o out in.wav". Fields not set here keep the defaults of CliOptions, so
// a changed default shifts the expectation of each row built on this one.
CliOptions baseOptions()
{
    CliOptions options;
    options.inputs = {QStringLiteral("in.wav")};
    options.outputFolder = QStringLiteral("out");
    // No comparison in accepted() names this field, so a difference here can show only in the
    // comparison of whole values at its end.
    options.settings.revealOutputWhenComplete = false;
    return options;
}

// Precondition: the id must belong to a known preset, because the lookup result is dereferenced
// without a check. The callers pass "custom" and "podcast".
LoudnessPreset preset(const char* id)
{
    return *LoudnessPreset::withId(QString::fromLatin1(id));
}

} // namespace

class TestCliOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot once before the others. If a check in it fails, the remaining tests
    // are not run.
    void initTestCase()
    {
        // Moves the standard locations to test directories, which must happen before anything asks
        // for a path, so that the user's own settings stay untouched.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_store.isValid());
        // The language choice is stored in a file inside the temporary directory, so neither an
        // earlier run nor an installed program can influence the texts compared below.
        LanguageManager::installShared(
            std::make_unique<LanguageManager>(m_store.filePath(QStringLiteral("language.ini")), QStringList{}));
        // Most expected texts are written in English. A fixed selection keeps the results the same
        // on a machine with another system language.
        LanguageManager::shared().setSelection(AppLanguage::en);
    }

    // The detail line is the last line that is not blank, trimmed at both ends and indented by
    // four spaces.
    void detailLineUnderAFailure_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("line");
        // The two trailing line ends leave empty lines, which are passed over. The line before
        // them loses its two spaces on each side and gains the four of the indent.
        QTest::newRow("the last of several lines") << QStringLiteral("Writing out.wav\n  in.wav: Invalid data  \n\n")
                                                   << QStringLiteral("    in.wav: Invalid data");
        QTest::newRow("the system's reason")
            << QStringLiteral("No space left on device") << QStringLiteral("    No space left on device");
        // Without details the result is empty, not four lone spaces, so a caller can tell that
        // there is nothing to print.
        QTest::newRow("nothing held") << QString() << QString();
    }
    void detailLineUnderAFailure()
    {
        QFETCH(QString, details);
        QFETCH(QString, line);
        QCOMPARE(CliTexts::detailLine(details), line);
    }

    // In each row 4 jobs were asked for and the column gives the number allowed. English needs two
    // plural forms and Russian three, so the Russian rows pick one number or more for each form.
    void jobsCappedCountsInBothLanguages_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<int>("allowed");
        QTest::addColumn<QString>("text");
        QTest::newRow("one job") << AppLanguage::en << 1
                                 << QStringLiteral("The open-file limit allows 1 job at once, not 4; running 1.");
        QTest::newRow("two jobs") << AppLanguage::en << 2
                                  << QStringLiteral("The open-file limit allows 2 jobs at once, not 4; running 2.");
        QTest::newRow("ru 1") << AppLanguage::ru << 1
                              << QStringLiteral("Ограничение на открытые файлы допускает 1 одновременное задание, а "
                                                "не 4; запускается 1.");
        QTest::newRow("ru 3") << AppLanguage::ru << 3
                              << QStringLiteral("Ограничение на открытые файлы допускает 3 одновременных задания, а "
                                                "не 4; запускается 3.");
        // 11 ends in 1 but takes the form for many, which a rule looking at the last digit alone
        // would miss. The number is above the 4 requested because only the grammar matters here.
        QTest::newRow("ru 11") << AppLanguage::ru << 11
                               << QStringLiteral("Ограничение на открытые файлы допускает 11 одновременных заданий, "
                                                 "а не 4; запускается 11.");
        // 21 goes back to the singular form used for 1, so the rule cannot be a plain comparison
        // of sizes either.
        QTest::newRow("ru 21") << AppLanguage::ru << 21
                               << QStringLiteral("Ограничение на открытые файлы допускает 21 одновременное задание, "
                                                 "а не 4; запускается 21.");
    }
    void jobsCappedCountsInBothLanguages()
    {
        QFETCH(AppLanguage, language);
        QFETCH(int, allowed);
        QFETCH(QString, text);
        // The selection is shared by the whole process, so it is changed just for the one call
        // that builds the text.
        LanguageManager::shared().setSelection(language);
        const QString shown = CliTexts::jobsCapped(4, allowed);
        // English must return before the comparison: QCOMPARE leaves the function when it fails,
        // and the tests that follow would otherwise run in Russian.
        LanguageManager::shared().setSelection(AppLanguage::en);
        QCOMPARE(shown, text);
    }

    // A control character is shown as \x and two upper-case hex digits, while other text, Cyrillic
    // included, passes unchanged. The flag exempts line feeds, for messages that may span lines.
    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepLineEnds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Запись 1.wav") << false << QStringLiteral("Запись 1.wav");
        // The ESC character, 0x1B, would let a file name recolour the terminal. Once it is spelled
        // out, the rest of the sequence, [31m, is ordinary text.
        QTest::newRow("a terminal escape")
            << QStringLiteral("a\x1b[31mred.wav") << false << QStringLiteral("a\\x1B[31mred.wav");
        // In a name the line feed is escaped too, so one file cannot look like two lines of
        // output.
        QTest::newRow("a newline in a name")
            << QStringLiteral("two\nlines.wav") << false << QStringLiteral("two\\x0Alines.wav");
        // Keeping line ends does not extend to other controls: the tab in the same text still
        // becomes \x09.
        QTest::newRow("a message keeps its line ends")
            << QStringLiteral("first\nsecond\tthird") << true << QStringLiteral("first\nsecond\\x09third");
        // The controls do not end at 0x1F. DEL is 0x7F, and U+009B is the single-character form of
        // ESC followed by [, which some terminals obey.
        QTest::newRow("DEL and C1") << QStringLiteral("a\x7f\u009b.wav") << false << QStringLiteral("a\\x7F\\x9B.wav");
    }
    void controlCharactersAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepLineEnds);
        QFETCH(QString, shown);
        QCOMPARE(CliTexts::escapedControls(text, keepLineEnds), shown);
    }

    void pathsAreShownBelowTheCurrentFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("here");
        QTest::addColumn<QString>("shown");
        QTest::newRow("below") << u"/music/a/x.wav"_s << u"/music"_s << u"a/x.wav"_s;
        QTest::newRow("a sibling sharing the start") << u"/musical/x.wav"_s << u"/music"_s << u"/musical/x.wav"_s;
        QTest::newRow("the folder itself") << u"/music"_s << u"/music"_s << u"/music"_s;
        QTest::newRow("here is the root") << u"/x.wav"_s << u"/"_s << u"x.wav"_s;
        QTest::newRow("cleaned first") << u"/music/./a//x.wav"_s << u"/music"_s << u"a/x.wav"_s;
        QTest::newRow("cleaned out of here") << u"/music/../other/x.wav"_s << u"/music"_s << u"/other/x.wav"_s;
        QTest::newRow("escaped") << u"/music/a\nb.wav"_s << u"/music"_s << u"a\\x0Ab.wav"_s;
    }
    void pathsAreShownBelowTheCurrentFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, here);
        QFETCH(QString, shown);
        QCOMPARE(CliTexts::displayPath(path, here), shown);
    }

    void consoleAndReportRoundAlike_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("withSign");
        QTest::addColumn<QString>("plain");
        QTest::newRow("a tie rounds as printf") << 13.25 << QStringLiteral("+13.2") << QStringLiteral("13.2");
        QTest::newRow("just above the tie") << 13.2500001 << QStringLiteral("+13.3") << QStringLiteral("13.3");
        QTest::newRow("negative tie") << -0.25 << QStringLiteral("-0.2") << QStringLiteral("-0.2");
        QTest::newRow("rounds to minus zero") << -0.04 << QStringLiteral("-0.0") << QStringLiteral("-0.0");
        QTest::newRow("zero") << 0.0 << QStringLiteral("+0.0") << QStringLiteral("0.0");
        QTest::newRow("binary fraction below the tie") << -23.45 << QStringLiteral("-23.4") << QStringLiteral("-23.4");
    }
    void consoleAndReportRoundAlike()
    {
        QFETCH(double, value);
        QFETCH(QString, withSign);
        QFETCH(QString, plain);
        QCOMPARE(CliTexts::gain(value), QStringLiteral("gain ") + withSign + QStringLiteral(" dB"));
        QCOMPARE(CliTexts::lufs(value), plain + QStringLiteral(" LUFS"));
        QCOMPARE(CliTexts::dbtp(value), plain + QStringLiteral(" dBTP"));
        ProcessingResult result{QStringLiteral("a.wav"),
                                QStringLiteral("b.wav"),
                                value,
                                value,
                                value,
                                value,
                                ProcessingOutcome::success,
                                {}};
        // The columns after the status are the verification's.
        const QString row =
            CSVReportService().makeCSV({result}).split(QStringLiteral("\r\n")).at(1).section(u',', 0, 6);
        QCOMPARE(row, QStringLiteral("a.wav,b.wav,") + plain + u',' + plain + u',' + withSign + u',' + plain +
                          QStringLiteral(",Success"));
    }

    void accepted_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CliOptions>("expected");

        const CliOptions base = baseOptions();
        QTest::newRow("defaults") << QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("in.wav")}
                                  << base;

        CliOptions custom = base;
        custom.settings.selectedPreset = preset("custom");
        custom.settings.customTargetLUFS = -23.5;
        QTest::newRow("target selects custom")
            << QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-t"), QStringLiteral("-23.5"),
                           QStringLiteral("in.wav")}
            << custom;
        QTest::newRow("custom preset with target")
            << QStringList{QStringLiteral("--preset=custom"), QStringLiteral("--target=-23.5"),
                           QStringLiteral("--output=out"), QStringLiteral("in.wav")}
            << custom;
        CliOptions minus = custom;
        minus.settings.customTargetLUFS = -18;
        QTest::newRow("typographic minus")
            << QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-t"),
                           QStringLiteral("\u221218"), QStringLiteral("in.wav")}
            << minus;

        CliOptions lowest = custom;
        lowest.settings.customTargetLUFS = -70;
        lowest.settings.truePeakCeiling = -9;
        QTest::newRow("lowest limits") << QStringList{QStringLiteral("-o"),    QStringLiteral("out"),
                                                      QStringLiteral("-t"),    QStringLiteral("-70"),
                                                      QStringLiteral("-c"),    QStringLiteral("-9"),
                                                      QStringLiteral("in.wav")}
                                       << lowest;
        CliOptions highest = custom;
        highest.settings.customTargetLUFS = -5;
        highest.settings.truePeakCeiling = 0;
        QTest::newRow("highest limits") << QStringList{QStringLiteral("-o"),    QStringLiteral("out"),
                                                       QStringLiteral("-t"),    QStringLiteral("-5"),
                                                       QStringLiteral("-c"),    QStringLiteral("0"),
                                                       QStringLiteral("in.wav")}
                                        << highest;

        // Tag mode writes into the sources: no output folder, and a target is its reference.
        CliOptions tagging = base;
        tagging.outputFolder.clear();
        tagging.settings.writeTags = true;
        tagging.settings.preserveModificationTime = true;
        tagging.settings.albumMode = AlbumMode::wholeBatch;
        QTest::newRow("tag mode") << QStringList{QStringLiteral("--tag"), QStringLiteral("--preserve-mtime"),
                                                 QStringLiteral("--album=batch"), QStringLiteral("in.wav")}
                                  << tagging;
        CliOptions tagReference = tagging;
        tagReference.settings.preserveModificationTime = false;
        tagReference.settings.albumMode = AlbumMode::off;
        tagReference.settings.selectedPreset = preset("custom");
        tagReference.settings.customTargetLUFS = -16;
        QTest::newRow("tag reference") << QStringList{QStringLiteral("--tag"), QStringLiteral("-t"),
                                                      QStringLiteral("-16"), QStringLiteral("in.wav")}
                                       << tagReference;

        CliOptions everything = base;
        everything.inputs = {QStringLiteral("a.wav"), QStringLiteral("Folder"), QStringLiteral("b.mp3")};
        everything.settings.selectedPreset = preset("podcast");
        everything.settings.truePeakCeiling = -2;
        everything.settings.normalizeLoudness = false;
        everything.settings.outputFormatMode = OutputFormatMode::mp3;
        everything.settings.bitDepth = OutputBitDepth::bit16;
        everything.settings.sampleRateMode = SampleRateMode::rate44100;
        everything.settings.addPrefix = true;
        everything.settings.prefix = QStringLiteral("N_");
        everything.reportFile = QStringLiteral("r.csv");
        everything.dryRun = true;
        everything.quiet = true;
        everything.jobs = 8;
        everything.language = AppLanguage::ru;
        QTest::newRow("every option, inputs between them")
            << QStringList{QStringLiteral("a.wav"),    QStringLiteral("-p"),       QStringLiteral("podcast"),
                           QStringLiteral("-c"),       QStringLiteral("-2"),       QStringLiteral("--convert-only"),
                           QStringLiteral("Folder"),   QStringLiteral("-f"),       QStringLiteral("mp3"),
                           QStringLiteral("-b"),       QStringLiteral("16"),       QStringLiteral("-r"),
                           QStringLiteral("44100"),    QStringLiteral("--prefix"), QStringLiteral("N_"),
                           QStringLiteral("--report"), QStringLiteral("r.csv"),    QStringLiteral("-nq"),
                           QStringLiteral("-j"),       QStringLiteral("8"),        QStringLiteral("--language"),
                           QStringLiteral("ru"),       QStringLiteral("-o"),       QStringLiteral("out"),
                           QStringLiteral("b.mp3")}
            << everything;

        CliOptions keep = base;
        keep.settings.sampleRateMode = SampleRateMode::rate48000;
        keep.settings.outputFormatMode = OutputFormatMode::keepOriginal;
        QTest::newRow("keep format, 48 kHz")
            << QStringList{QStringLiteral("-f"),    QStringLiteral("keep"), QStringLiteral("-r"),
                           QStringLiteral("48000"), QStringLiteral("-o"),   QStringLiteral("out"),
                           QStringLiteral("in.wav")}
            << keep;
        CliOptions limited = base;
        limited.settings.limitPeaks = true;
        QTest::newRow("bare --limit allows 6 dB") << QStringList{QStringLiteral("--limit"), QStringLiteral("-o"),
                                                                 QStringLiteral("out"), QStringLiteral("in.wav")}
                                                  << limited;
        limited.settings.limiterAllowanceDB = 9;
        QTest::newRow("--limit=9 after the inputs")
            << QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("in.wav"),
                           QStringLiteral("--limit=9")}
            << limited;
        limited.settings.limiterAllowanceDB = 3;
        QTest::newRow("--limit=3") << QStringList{QStringLiteral("--limit=3"), QStringLiteral("-o"),
                                                  QStringLiteral("out"), QStringLiteral("in.wav")}
                                   << limited;
        CliOptions named = base;
        named.inputs = QStringList{QStringLiteral("--limit=9")};
        QTest::newRow("a file named --limit=9 after --")
            << QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("--"),
                           QStringLiteral("--limit=9")}
            << named;
        QTest::newRow("empty prefix adds none") << QStringList{QStringLiteral("--prefix="), QStringLiteral("-o"),
                                                               QStringLiteral("out"), QStringLiteral("in.wav")}
                                                << [&base] {
                                                       CliOptions options = base;
                                                       options.settings.prefix = QString();
                                                       return options;
                                                   }();
        CliOptions perFolder = base;
        perFolder.settings.albumMode = AlbumMode::perFolder;
        perFolder.settings.dualMono = true;
        QTest::newRow("--album, --dual-mono")
            << QStringList{QStringLiteral("--album"), QStringLiteral("--dual-mono"), QStringLiteral("-o"),
                           QStringLiteral("out"), QStringLiteral("in.wav")}
            << perFolder;
        QTest::newRow("--album=folder") << QStringList{QStringLiteral("--album=folder"), QStringLiteral("--dual-mono"),
                                                       QStringLiteral("-o"), QStringLiteral("out"),
                                                       QStringLiteral("in.wav")}
                                        << perFolder;
        CliOptions everyTrack = base;
        everyTrack.settings.everyAudioTrack = true;
        QTest::newRow("--audio-tracks=all") << QStringList{QStringLiteral("--audio-tracks=all"), QStringLiteral("-o"),
                                                           QStringLiteral("out"), QStringLiteral("in.wav")}
                                            << everyTrack;
        QTest::newRow("--audio-tracks first")
            << QStringList{QStringLiteral("--audio-tracks"), QStringLiteral("first"), QStringLiteral("-o"),
                           QStringLiteral("out"), QStringLiteral("in.wav")}
            << base;
        CliOptions damaged = base;
        damaged.settings.acceptDamaged = true;
        QTest::newRow("--accept-damaged") << QStringList{QStringLiteral("--accept-damaged"), QStringLiteral("-o"),
                                                         QStringLiteral("out"), QStringLiteral("in.wav")}
                                          << damaged;
        CliOptions batch = base;
        batch.settings.albumMode = AlbumMode::wholeBatch;
        batch.settings.skipUpToDate = true;
        batch.json = true;
        QTest::newRow("--album=batch, --skip-existing, --json") << QStringList{QStringLiteral("-o"),
                                                                               QStringLiteral("out"),
                                                                               QStringLiteral("--album=batch"),
                                                                               QStringLiteral("--skip-existing"),
                                                                               QStringLiteral("--json"),
                                                                               QStringLiteral("in.wav")}
                                                                << batch;
        // After "--" it is a file name.
        CliOptions albumNamed = base;
        albumNamed.inputs = QStringList{QStringLiteral("--album=x")};
        QTest::newRow("--album=x after --") << QStringList{QStringLiteral("-o"), QStringLiteral("out"),
                                                           QStringLiteral("--"), QStringLiteral("--album=x")}
                                            << albumNamed;
        // Unless told, one job per core, at most 16; -j 3 is the window's fixed three.
        CliOptions perCore = base;
        perCore.jobs = std::clamp(QThread::idealThreadCount(), 1, 16);
        QTest::newRow("jobs by default") << QStringList{QStringLiteral("-o"), QStringLiteral("out"),
                                                        QStringLiteral("in.wav")}
                                         << perCore;
        QTest::newRow("-j auto") << QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-j"),
                                                QStringLiteral("auto"), QStringLiteral("in.wav")}
                                 << perCore;
        CliOptions three = base;
        three.jobs = 3;
        QTest::newRow("-j 3") << QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-j"),
                                             QStringLiteral("3"), QStringLiteral("in.wav")}
                              << three;
        // A watch renders only what is new, so a restart leaves finished files alone.
        CliOptions watch = base;
        watch.watch = true;
        watch.settings.skipUpToDate = true;
        QTest::newRow("--watch skips what is up to date")
            << QStringList{QStringLiteral("--watch"), QStringLiteral("-o"), QStringLiteral("out"),
                           QStringLiteral("in.wav")}
            << watch;
    }

    // Compares field by field first, because a failure there names the field and prints both
    // values, which the comparison of whole values at the end cannot do.
    void accepted()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CliOptions, expected);

        const auto parsed = CliOptions::parse(command(arguments));
        // The value may be read only after this check, since a failed parse holds an error
        // instead.
        QVERIFY(parsed.isOk());
        const CliOptions& options = parsed.value();
        QCOMPARE(options.inputs, expected.inputs);
        QCOMPARE(options.outputFolder, expected.outputFolder);
        QCOMPARE(options.settings.selectedPreset.id, expected.settings.selectedPreset.id);
        // Compares the target in effect and not the stored custom one, so rows with a fixed preset
        // check that preset's target as well.
        QCOMPARE(options.settings.effectiveTargetLUFS(), expected.settings.effectiveTargetLUFS());
        QCOMPARE(options.settings.truePeakCeiling, expected.settings.truePeakCeiling);
        QCOMPARE(options.settings.normalizeLoudness, expected.settings.normalizeLoudness);
        QCOMPARE(options.settings.outputFormatMode, expected.settings.outputFormatMode);
        QCOMPARE(options.settings.bitDepth, expected.settings.bitDepth);
        QCOMPARE(options.settings.sampleRateMode, expected.settings.sampleRateMode);
        QCOMPARE(options.settings.addPrefix, expected.settings.addPrefix);
        QCOMPARE(options.reportFile, expected.reportFile);
        QCOMPARE(options.dryRun, expected.dryRun);
        QCOMPARE(options.quiet, expected.quiet);
        QCOMPARE(options.jobs, expected.jobs);
        QCOMPARE(options.language, expected.language);
        // Nothing above may slip through unnoticed.
        QVERIFY(options == expected);
    }

    void rejected_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CliUsageError::Kind>("kind");
        QTest::addColumn<QString>("option");

        using Kind = CliUsageError::Kind;
        const QString o = QStringLiteral("-o");
        const QString out = QStringLiteral("out");
        const QString in = QStringLiteral("in.wav");
        QTest::newRow("nothing") << QStringList{} << Kind::noInput << QString();
        QTest::newRow("no output") << QStringList{in} << Kind::missingOutput << QString();
        QTest::newRow("empty output") << QStringList{QStringLiteral("--output="), in} << Kind::missingOutput
                                      << QString();
        QTest::newRow("unknown") << QStringList{o, out, QStringLiteral("--louder"), in} << Kind::unknownOption
                                 << QStringLiteral("--louder");
        QTest::newRow("value missing at the end")
            << QStringList{in, o, out, QStringLiteral("--report")} << Kind::missingValue << QStringLiteral("--report");
        QTest::newRow("target out of range") << QStringList{o, out, QStringLiteral("-t"), QStringLiteral("-4"), in}
                                             << Kind::invalidValue << QStringLiteral("--target");
        QTest::newRow("target infinite") << QStringList{o, out, QStringLiteral("-t"), QStringLiteral("-inf"), in}
                                         << Kind::invalidValue << QStringLiteral("--target");
        QTest::newRow("ceiling with a comma") << QStringList{o, out, QStringLiteral("-c"), QStringLiteral("-1,5"), in}
                                              << Kind::invalidValue << QStringLiteral("--ceiling");
        QTest::newRow("preset with target") << QStringList{o,
                                                           out,
                                                           QStringLiteral("-t"),
                                                           QStringLiteral("-20"),
                                                           QStringLiteral("-p"),
                                                           QStringLiteral("streaming"),
                                                           in}
                                            << Kind::conflictingOptions << QStringLiteral("--target");
        QTest::newRow("format by its label")
            << QStringList{o, out, QStringLiteral("-f"), QStringLiteral("keepOriginal"), in} << Kind::invalidValue
            << QStringLiteral("--format");
        QTest::newRow("bit depth") << QStringList{o, out, QStringLiteral("-b"), QStringLiteral("32"), in}
                                   << Kind::invalidValue << QStringLiteral("--bit-depth");
        QTest::newRow("sample rate") << QStringList{o, out, QStringLiteral("-r"), QStringLiteral("96000"), in}
                                     << Kind::invalidValue << QStringLiteral("--sample-rate");
        QTest::newRow("prefix") << QStringList{o, out, QStringLiteral("--prefix"), QStringLiteral("x/"), in}
                                << Kind::invalidValue << QStringLiteral("--prefix");
        QTest::newRow("empty report") << QStringList{o, out, QStringLiteral("--report="), in} << Kind::invalidValue
                                      << QStringLiteral("--report");
        QTest::newRow("too many jobs") << QStringList{o, out, QStringLiteral("-j"), QStringLiteral("257"), in}
                                       << Kind::invalidValue << QStringLiteral("--jobs");
        QTest::newRow("language") << QStringList{o, out, QStringLiteral("--language"), QStringLiteral("fr"), in}
                                  << Kind::invalidValue << QStringLiteral("--language");
        QTest::newRow("album scope") << QStringList{o, out, QStringLiteral("--album=disc"), in} << Kind::invalidValue
                                     << QStringLiteral("--album");
        QTest::newRow("audio tracks") << QStringList{o, out, QStringLiteral("--audio-tracks=2"), in}
                                      << Kind::invalidValue << QStringLiteral("--audio-tracks");
        QTest::newRow("tag with output") << QStringList{QStringLiteral("--tag"), o, out, in} << Kind::tagWithOutput
                                         << QStringLiteral("--output");
        for (const char* option : {"--format=mp3", "--prefix=x", "--limit", "--convert-only", "--preset=podcast"}) {
            QTest::newRow(option) << QStringList{QStringLiteral("--tag"), QString::fromLatin1(option), in}
                                  << Kind::conflictingOptions << QString::fromLatin1(option).section(u'=', 0, 0);
        }
        for (const char* other : {"--dry-run", "--report=r.csv", "--plot=p"}) {
            QTest::newRow(qPrintable(u"--watch with "_s + QLatin1String(other)))
                << QStringList{o, out, QStringLiteral("--watch"), QString::fromLatin1(other), in}
                << Kind::conflictingOptions << QStringLiteral("--watch");
        }
        for (const char* value : {"--limit=4", "--limit=6.0", "--limit=", "--limit=-6", "--limit=twelve"}) {
            QTest::newRow(value) << QStringList{o, out, QString::fromLatin1(value), in} << Kind::invalidValue
                                 << QStringLiteral("--limit");
        }
    }

    // Kind and option are both compared, because an argument list can be refused for the wrong
    // reason and still look like a pass.
    void rejected()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CliUsageError::Kind, kind);
        QFETCH(QString, option);

        const auto parsed = CliOptions::parse(command(arguments));
        // The error may be read only once the parse is known to have failed. QVERIFY returns from
        // the slot otherwise.
        QVERIFY(!parsed.isOk());
        QCOMPARE(parsed.error().kind, kind);
        QCOMPARE(parsed.error().option, option);
    }

    // Neither an input nor an output is given, which would be an error without these flags.
    void helpAndVersionNeedNothingElse_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("help");
        QTest::newRow("-h") << QStringLiteral("-h") << true;
        QTest::newRow("--help") << QStringLiteral("--help") << true;
        QTest::newRow("--version") << QStringLiteral("--version") << false;
    }

    void helpAndVersionNeedNothingElse()
    {
        QFETCH(QString, argument);
        QFETCH(bool, help);
        const auto parsed = CliOptions::parse(command({argument}));
        QVERIFY(parsed.isOk());
        QCOMPARE(parsed.value().showHelp, help);
        // One column serves both flags: exactly one of them must be set, so asking for help must
        // not also ask for the version.
        QCOMPARE(parsed.value().showVersion, !help);
    }

    // The language is looked up apart from the full parse, so that even a message about a faulty
    // command line can appear in the language asked for.
    void languageIsReadFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<AppLanguage>>("language");
        QTest::newRow("absent") << QStringList{QStringLiteral("in.wav")} << std::optional<AppLanguage>();
        // Asking for the system language is a choice and gives a value, which keeps it distinct
        // from the option being absent.
        QTest::newRow("system") << QStringList{QStringLiteral("--language=system")}
                                << std::optional(AppLanguage::system);
        QTest::newRow("ru") << QStringList{QStringLiteral("--language"), QStringLiteral("ru")}
                            << std::optional(AppLanguage::ru);
        QTest::newRow("en, joined") << QStringList{QStringLiteral("--language=en")} << std::optional(AppLanguage::en);
        // Two faults surround the option, an unknown name and an -o without a value. Neither may
        // stop the search.
        QTest::newRow("ru beside a fault") << QStringList{QStringLiteral("--bogus"), QStringLiteral("--language"),
                                                          QStringLiteral("ru"), QStringLiteral("-o")}
                                           << std::optional(AppLanguage::ru);
        // An unknown language gives no value here, just like an absent one. Complaining about it
        // is left to the parse, as the fr row in rejected_data() shows.
        QTest::newRow("unknown") << QStringList{QStringLiteral("--language"), QStringLiteral("de")}
                                 << std::optional<AppLanguage>();
    }

    void languageIsReadFirst()
    {
        QFETCH(QStringList, arguments);
        using OptionalLanguage = std::optional<AppLanguage>;
        QFETCH(OptionalLanguage, language);
        QCOMPARE(CliOptions::languageIn(command(arguments)), language);
    }

private:
    // Holds the language file for as long as the test object lives and removes it afterwards, so
    // it has to be a member and not a local of initTestCase().
    QTemporaryDir m_store;
};

// Starts the tests with a core application only, so they run without a display. The class is
// defined in a source file, so the moc output must be included after it.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
