/*
 * Compares the texts of L and the language labels with the exact English and Russian strings
 * expected of them. A single shared language manager is installed before the first test, and
 * select() switches it for the whole process. That choice outlives a test function, so each one
 * selects a language before it reads a text. The data rows therefore hold callables, not finished
 * strings, and the test bodies call them after each switch.
 */
#include "text/AppLanguage.h"
#include "text/L.h"
#include "text/LanguageManager.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>

using TextFunction = std::function<QString()>;
// Needed to keep a std::function in a data column. The one type covers both the texts that take no
// argument and the lambdas that fix a count or a level.
Q_DECLARE_METATYPE(TextFunction)
Q_DECLARE_METATYPE(AppLanguage)

class TestTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bothLanguages_data();
    void bothLanguages();
    void textsFollowEverySwitch();
    void russianCountsAgree_data();
    void russianCountsAgree();
    void appLanguageLabels_data();
    void appLanguageLabels();

private:
    // Fills the three columns of bothLanguages_data() in their order: the callable, then the
    // English and the Russian text.
    void addRow(const char* name, TextFunction text, const QString& english, const QString& russian);
    // Changes the shared manager, so the next call of any text sees it; strings already returned
    // keep their language.
    void select(AppLanguage language) { LanguageManager::shared().setSelection(language); }

    // One folder for the whole run, since the shared manager keeps its settings file there across
    // all tests.
    QTemporaryDir m_dir;
};

void TestTexts::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // If the folder could not be made, this ends initTestCase() as failed and QtTest runs none of
    // the tests.
    QVERIFY(m_dir.isValid());
    // An English system, so only an explicit choice makes the texts Russian.
    LanguageManager::installShared(std::make_unique<LanguageManager>(m_dir.filePath(QStringLiteral("settings.ini")),
                                                                     QStringList{QStringLiteral("en-US")}));
}

// The parameter type turns a lambda or a plain function into a TextFunction before it is streamed:
// << must be given exactly the type that the column was declared with.
void TestTexts::addRow(const char* name, TextFunction text, const QString& english, const QString& russian)
{
    QTest::newRow(name) << text << english << russian;
}

// Each row is read in both languages by bothLanguages(). The counts are picked around the borders
// of the plural rules, where a wrong test of the last digits would show.
void TestTexts::bothLanguages_data()
{
    QTest::addColumn<TextFunction>("text");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    // Plural rule: 1 and 21 take the one form, 2–4 and 22 the few form, 11–14 and 111 the many form.
    addRow(
        "files(1)", [] { return L::files(1); }, QStringLiteral("1 file"), QStringLiteral("1 файл"));
    // English has one plural for everything but 1, while Russian needs a second form here and a
    // third from 5 on.
    addRow(
        "files(2)", [] { return L::files(2); }, QStringLiteral("2 files"), QStringLiteral("2 файла"));
    addRow(
        "files(4)", [] { return L::files(4); }, QStringLiteral("4 files"), QStringLiteral("4 файла"));
    addRow(
        "files(5)", [] { return L::files(5); }, QStringLiteral("5 files"), QStringLiteral("5 файлов"));
    // 11 ends in 1 like 21, yet takes the many form: the last two digits have to be looked at
    // before the last one.
    addRow(
        "files(11)", [] { return L::files(11); }, QStringLiteral("11 files"), QStringLiteral("11 файлов"));
    addRow(
        "files(12)", [] { return L::files(12); }, QStringLiteral("12 files"), QStringLiteral("12 файлов"));
    addRow(
        "files(14)", [] { return L::files(14); }, QStringLiteral("14 files"), QStringLiteral("14 файлов"));
    // The languages disagree here: English says "21 files", Russian uses the same form as for 1.
    // One shared singular test could not serve both.
    addRow(
        "files(21)", [] { return L::files(21); }, QStringLiteral("21 files"), QStringLiteral("21 файл"));
    addRow(
        "files(22)", [] { return L::files(22); }, QStringLiteral("22 files"), QStringLiteral("22 файла"));
    // 101 leaves 1 both by 10 and by 100, so it takes the one form.
    addRow(
        "files(101)", [] { return L::files(101); }, QStringLiteral("101 files"), QStringLiteral("101 файл"));
    // 111 leaves 11 by 100 and takes the many form. A plain range check for 11 to 14 would miss it
    // and give the form of 101.
    addRow(
        "files(111)", [] { return L::files(111); }, QStringLiteral("111 files"), QStringLiteral("111 файлов"));
    addRow(
        "files(112)", [] { return L::files(112); }, QStringLiteral("112 files"), QStringLiteral("112 файлов"));
    // Zero is plural in English and takes the many form in Russian.
    addRow(
        "files(0)", [] { return L::files(0); }, QStringLiteral("0 files"), QStringLiteral("0 файлов"));
    // Russian goes by the size of the number without its sign, so -1 takes the one form; English
    // keeps the singular for exactly 1. In C++ -1 % 10 is -1, so comparing the bare remainder with
    // 1 would fail.
    addRow(
        "files(-1)", [] { return L::files(-1); }, QStringLiteral("-1 files"), QStringLiteral("-1 файл"));
    addRow(
        "files(-3)", [] { return L::files(-3); }, QStringLiteral("-3 files"), QStringLiteral("-3 файла"));
    // The exception for 11 to 14 holds below zero as well: -11 % 100 is -11, which must count as
    // 11.
    addRow(
        "files(-11)", [] { return L::files(-11); }, QStringLiteral("-11 files"), QStringLiteral("-11 файлов"));
    // Digits come without separators in both languages, whatever the locale would put between the
    // thousands.
    addRow(
        "files(1000000) no grouping", [] { return L::files(1000000); }, QStringLiteral("1000000 files"),
        QStringLiteral("1000000 файлов"));
    // The one qint64 with no positive counterpart: negating it overflows. Its digits end in 08, so
    // the many form is expected, and the number has to be printed in full.
    addRow(
        "files(min)", [] { return L::files(std::numeric_limits<qint64>::min()); },
        QStringLiteral("-9223372036854775808 files"), QStringLiteral("-9223372036854775808 файлов"));
    // This noun has its own three forms, so the borders are tried again: 1 and 21 share one, 3
    // takes another, and 13, 25 and 0 the third.
    addRow(
        "folders(1)", [] { return L::folders(1); }, QStringLiteral("1 folder"), QStringLiteral("1 папка"));
    addRow(
        "folders(3)", [] { return L::folders(3); }, QStringLiteral("3 folders"), QStringLiteral("3 папки"));
    addRow(
        "folders(13)", [] { return L::folders(13); }, QStringLiteral("13 folders"), QStringLiteral("13 папок"));
    addRow(
        "folders(21)", [] { return L::folders(21); }, QStringLiteral("21 folders"), QStringLiteral("21 папка"));
    addRow(
        "folders(25)", [] { return L::folders(25); }, QStringLiteral("25 folders"), QStringLiteral("25 папок"));
    addRow(
        "folders(0)", [] { return L::folders(0); }, QStringLiteral("0 folders"), QStringLiteral("0 папок"));
    addRow(
        "folders(-1)", [] { return L::folders(-1); }, QStringLiteral("-1 folders"), QStringLiteral("-1 папка"));

    // In Russian the word after the noun changes too: this ending for 1, another for 3 in the next
    // row. Joining a counted noun to a fixed ending would get one of them wrong.
    addRow(
        "filesProcessed(1)", [] { return L::filesProcessed(1); }, QStringLiteral("1 file processed"),
        QStringLiteral("1 файл обработан"));
    addRow(
        "filesProcessed(3)", [] { return L::filesProcessed(3); }, QStringLiteral("3 files processed"),
        QStringLiteral("3 файла обработано"));
    // 22 takes the noun form of 2, but the ending "загружено" is the one that 5 and 11 have as
    // well.
    addRow(
        "filesLoaded(22)", [] { return L::filesLoaded(22); }, QStringLiteral("22 files loaded"),
        QStringLiteral("22 файла загружено"));
    addRow(
        "filesReady(11)", [] { return L::filesReady(11); }, QStringLiteral("11 files ready"),
        QStringLiteral("11 файлов готово"));
    addRow(
        "filesReady(1)", [] { return L::filesReady(1); }, QStringLiteral("1 file ready"),
        QStringLiteral("1 файл готов"));
    // No noun stands in this phrase, yet its Russian verb still has to agree with the number.
    addRow(
        "reachedTarget(1)", [] { return L::reachedTarget(1); }, QStringLiteral("1 reached target loudness"),
        QStringLiteral("1 достиг целевой громкости"));
    addRow(
        "converted(0)", [] { return L::converted(0); }, QStringLiteral("0 converted"),
        QStringLiteral("0 сконвертировано"));
    // This word has two Russian forms, not three: one for 1 and 21, the other for 2 and also for 5
    // and 11, as russianCountsAgree_data() lists.
    addRow(
        "peakLimited(2)", [] { return L::peakLimited(2); }, QStringLiteral("2 limited by true peak"),
        QStringLiteral("2 ограничены по пиковому уровню"));
    addRow(
        "limitedToTarget(1)", [] { return L::limitedToTarget(1); }, QStringLiteral("1 limited to reach the target"),
        QStringLiteral("1 ограничен, чтобы достичь цели"));
    // Russian treats 21 like 1 here, while the English text is the same for every count.
    addRow(
        "limitedToTarget(21)", [] { return L::limitedToTarget(21); }, QStringLiteral("21 limited to reach the target"),
        QStringLiteral("21 ограничен, чтобы достичь цели"));
    addRow(
        "limitedToTarget(3)", [] { return L::limitedToTarget(3); }, QStringLiteral("3 limited to reach the target"),
        QStringLiteral("3 ограничены, чтобы достичь цели"));
    addRow(
        "limitPeaks", [] { return L::limitPeaks(); }, QStringLiteral("Limit peaks to reach the target"),
        QStringLiteral("Ограничивать пики, чтобы достичь цели"));
    // The reduction goes in as a positive number and comes out with a minus sign, rounded to one
    // decimal: 4.26 gives -4.3. Russian has a decimal comma and its own unit name.
    addRow(
        "limiterTook(4.26)", [] { return L::limiterTook(4.26); }, QStringLiteral("limiter -4.3 dB"),
        QStringLiteral("лимитер -4,3 дБ"));
    // The Russian wording fits any number, so only the sign and the digits vary.
    addRow(
        "failedCount(-3)", [] { return L::failedCount(-3); }, QStringLiteral("-3 failed"),
        QStringLiteral("-3 с ошибкой"));
    addRow(
        "added(4)", [] { return L::added(4); }, QStringLiteral("4 added"), QStringLiteral("4 добавлено"));
    addRow(
        "alreadyInQueue(1)", [] { return L::alreadyInQueue(1); }, QStringLiteral("1 already in queue"),
        QStringLiteral("1 уже в очереди"));
    addRow(
        "unsupportedIgnored(12)", [] { return L::unsupportedIgnored(12); }, QStringLiteral("12 unsupported ignored"),
        QStringLiteral("12 неподдерживаемых пропущено"));
    // The English text capitalises its noun, "File" or "Files", unlike files(), so it cannot
    // simply be built from that text.
    addRow(
        "processFiles(1)", [] { return L::processFiles(1); }, QStringLiteral("Process 1 File"),
        QStringLiteral("Обработать 1 файл"));
    addRow(
        "processFiles(2)", [] { return L::processFiles(2); }, QStringLiteral("Process 2 Files"),
        QStringLiteral("Обработать 2 файла"));
    addRow(
        "processFiles(0)", [] { return L::processFiles(0); }, QStringLiteral("Process 0 Files"),
        QStringLiteral("Обработать 0 файлов"));
    // With the count in brackets after the phrase, no word has to agree with it.
    addRow(
        "processSelected(4)", [] { return L::processSelected(4); }, QStringLiteral("Process Selected (4)"),
        QStringLiteral("Обработать выбранные (4)"));
    // The Russian text leaves the noun out, so neither number calls for a plural form.
    addRow(
        "ofFiles(3, 10)", [] { return L::ofFiles(3, 10); }, QStringLiteral("3 of 10 files"), QStringLiteral("3 из 10"));
    // The English noun stays plural even when the total is 1.
    addRow(
        "ofFiles(1, 1)", [] { return L::ofFiles(1, 1); }, QStringLiteral("1 of 1 files"), QStringLiteral("1 из 1"));
    // The escape is the single ellipsis character; three dots would not compare equal.
    addRow(
        "analyzingProgress(2, 7)", [] { return L::analyzingProgress(2, 7); },
        QStringLiteral("Analyzing loudness\u2026 2/7"), QStringLiteral("Анализ громкости\u2026 2/7"));
    addRow(
        "processingProgress(3, 10)", [] { return L::processingProgress(3, 10); }, QStringLiteral("Processing 3 of 10"),
        QStringLiteral("Обработка 3 из 10"));

    // Long sentences and the ones with typographic characters.
    addRow("appSubtitle", L::appSubtitle, QStringLiteral("Batch loudness normalization and audio conversion"),
           QStringLiteral("Пакетная нормализация громкости и конвертация аудио"));
    // Passed without being called. A call here would fix the string in whatever language is
    // selected while the rows are built, before bothLanguages() has switched anything.
    addRow("panelChooseDestination", L::panelChooseDestination,
           QStringLiteral("Choose where prepared audio will be saved"),
           QStringLiteral("Выберите, куда сохранять подготовленное аудио"));
    addRow("revealWhenComplete", L::revealWhenComplete, QStringLiteral("Reveal in file manager when complete"),
           QStringLiteral("Открыть в файловом менеджере по завершении"));
    addRow("noFilesInQueue", L::noFilesInQueue, QStringLiteral("No files in queue"), QStringLiteral("Очередь пуста"));
    // Adjacent literals are joined with nothing in between, so the space before a closing quote
    // belongs to the expected sentence.
    addRow("warnInsideSource", L::warnInsideSource,
           QStringLiteral("The output folder overlaps your imported files. Exports will be kept separate, but "
                          "choosing a folder outside the source is recommended."),
           QStringLiteral("Папка вывода пересекается с импортированными файлами. Экспорт останется отдельным, но "
                          "рекомендуется выбрать папку вне источника."));
    addRow("warnNotWritable", L::warnNotWritable,
           QStringLiteral("Sonavel can't write to this folder. Choose a different destination."),
           QStringLiteral("Sonavel не может писать в эту папку. Выберите другое назначение."));
    addRow("supportTitle", L::supportTitle, QStringLiteral("Thank you for using Sonavel"),
           QStringLiteral("Спасибо, что пользуетесь Sonavel"));
    addRow("supportBody", L::supportBody,
           QStringLiteral("Sonavel is a free tool by Velmora Tools. If it helps your work, you can support its "
                          "development with a tip or by subscribing to the channel. It's entirely optional \u2014 and "
                          "it helps new tools get made."),
           QStringLiteral("Sonavel \u2014 бесплатный инструмент от Velmora Tools. Если он помогает вам в работе, вы "
                          "можете поддержать разработку чаевыми или подпиской на канал. Это полностью добровольно и "
                          "помогает выпускать новые инструменты."));
    addRow("stopProcessingAndQuit", L::stopProcessingAndQuit, QStringLiteral("Stop processing and quit?"),
           QStringLiteral("Остановить обработку и выйти?"));
    addRow("reportSaved", L::reportSaved, QStringLiteral("Report saved"), QStringLiteral("Отчёт сохранён"));
    addRow("coverNotKept", L::coverNotKept, QStringLiteral("cover not kept"), QStringLiteral("обложка не сохранена"));
    addRow("downmixedToStereo", L::downmixedToStereo, QStringLiteral("downmixed to stereo"),
           QStringLiteral("сведено в стерео"));
    // The range hint's decimal mark is the language's, whatever the locale.
    addRow(
        "allowedRange", [] { return L::allowedRange(-9, 0, QStringLiteral("dBTP")); },
        QStringLiteral("From -9.0 to 0.0 dBTP"), QStringLiteral("От -9,0 до 0,0 dBTP"));
    // With true as the second argument a positive level is expected to show its plus sign.
    addRow(
        "decibels", [] { return L::decibels(2.5, true); }, QStringLiteral("+2.5 dB"), QStringLiteral("+2,5 дБ"));
    // The target is shown with two decimals, -16.50 for -16.5, where the range and decibel texts
    // show one.
    addRow(
        "peakLimitedWarning", [] { return L::peakLimitedWarning(-16.5); },
        QStringLiteral("Target -16.50 → could not reach target without exceeding the true peak ceiling. "
                       "Normalized to the highest safe level."),
        QStringLiteral("Цель -16,50 → недостижима без превышения потолка истинного пика. "
                       "Нормализовано до наибольшего безопасного уровня."));
    addRow("peakLimitedStatus", L::peakLimitedStatus, QStringLiteral("Peak limited"),
           QStringLiteral("Ограничен по пиковому уровню"));
    // The file name follows the language as well; only the product name and the extension are the
    // same in both.
    addRow("reportFileName", L::reportFileName, QStringLiteral("Sonavel Report.csv"),
           QStringLiteral("Отчёт Sonavel.csv"));
    // Whole numbers still get one decimal: -9 and 0 become -9.0 and 0.0. The unit is part of this
    // text, while allowedRange() is given it.
    addRow(
        "fixCeiling", [] { return L::fixCeiling(-9, 0); },
        QStringLiteral("Fix the true-peak ceiling: from -9.0 to 0.0 dBTP"),
        QStringLiteral("Исправьте потолок истинного пика: от -9,0 до 0,0 dBTP"));
}

// Calls the same callable once per language. The row leaves Russian selected, which does no harm
// because the next one begins by selecting English.
void TestTexts::bothLanguages()
{
    QFETCH(TextFunction, text);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    select(AppLanguage::en);
    QCOMPARE(text(), english);
    select(AppLanguage::ru);
    QCOMPARE(text(), russian);
}

// Every member is asked for again after a switch; none may keep the language it was first made in.
void TestTexts::textsFollowEverySwitch()
{
    // Texts without arguments go in as they are; the counted ones need a lambda that fixes a
    // number, since the list holds callables without parameters.
    const QList<TextFunction> all{
        L::appSubtitle,
        L::processingComplete,
        L::revealOutputFolder,
        L::processNewFiles,
        L::panelSelectFiles,
        L::panelSelectFolder,
        L::panelChooseDestination,
        L::dropHere,
        L::individualFiles,
        L::analyzeLoudness,
        L::noOutputFolder,
        L::normalizeLoudness,
        L::truePeakCeiling,
        L::noFolderSelected,
        L::revealWhenComplete,
        L::noFilesInQueue,
        L::removeFromQueue,
        L::warnInsideSource,
        L::warnNotWritable,
        L::supportMenuItem,
        L::supportTitle,
        L::supportBody,
        L::supportChannelButton,
        [] { return L::files(2); },
        [] { return L::folders(2); },
        [] { return L::processFiles(2); },
    };
    // Each text is read in English, in Russian and in English again. The third reading matters: a
    // text that switched once and then stuck would pass the first two.
    for (const TextFunction& text : all) {
        select(AppLanguage::en);
        const QString english = text();
        select(AppLanguage::ru);
        const QString russian = text();
        select(AppLanguage::en);
        // A text that ignored the switch would give two equal strings. The loop has no row names,
        // so the English text is the message that tells which entry failed.
        QVERIFY2(!english.isEmpty() && english != russian, qPrintable(english));
        QCOMPARE(text(), english);
    }
}

// Puts three phrases side by side for the same number, to show that their endings change at
// different counts.
void TestTexts::russianCountsAgree_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("processed");
    QTest::addColumn<QString>("limited");
    // The cast gives %lld the exact type it expects through a variadic call. The narrow literals
    // hold UTF-8, so they are decoded explicitly.
    const auto row = [](qint64 n, const char* loaded, const char* processed, const char* limited) {
        QTest::addRow("%lld", static_cast<long long>(n))
            << n << QString::fromUtf8(loaded) << QString::fromUtf8(processed) << QString::fromUtf8(limited);
    };
    row(1, "1 файл загружен", "1 файл обработан", "1 ограничен по пиковому уровню");
    // At 2 the noun takes the few form, the words for loaded and processed take the ending that
    // all larger groups share, and the limited phrase turns plural.
    row(2, "2 файла загружено", "2 файла обработано", "2 ограничены по пиковому уровню");
    // From 2 to 5 only the noun changes; the other words stay as they were.
    row(5, "5 файлов загружено", "5 файлов обработано", "5 ограничены по пиковому уровню");
    row(11, "11 файлов загружено", "11 файлов обработано", "11 ограничены по пиковому уровню");
    // All three phrases return to the forms of 1, since 21 ends in 1 and is not 11.
    row(21, "21 файл загружен", "21 файл обработан", "21 ограничен по пиковому уровню");
    row(22, "22 файла загружено", "22 файла обработано", "22 ограничены по пиковому уровню");
    row(25, "25 файлов загружено", "25 файлов обработано", "25 ограничены по пиковому уровню");
    // 111 looks like 21 by its last digit but must read like 11 in all three phrases.
    row(111, "111 файлов загружено", "111 файлов обработано", "111 ограничены по пиковому уровню");
}

// Each Russian count is one phrase in the form its number takes, not a noun's form before a fixed ending.
void TestTexts::russianCountsAgree()
{
    QFETCH(qint64, n);
    QFETCH(QString, loaded);
    QFETCH(QString, processed);
    QFETCH(QString, limited);
    // Selected once for all three comparisons, as the English plurals are covered by
    // bothLanguages().
    select(AppLanguage::ru);
    QCOMPARE(L::filesLoaded(n), loaded);
    QCOMPARE(L::filesProcessed(n), processed);
    QCOMPARE(L::peakLimited(n), limited);
    // Skipped when a comparison above fails, because QCOMPARE returns from the function; the other
    // tests do not count on it.
    select(AppLanguage::en);
}

void TestTexts::appLanguageLabels_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    // Only this label is translated. The languages themselves keep their own names in both
    // columns, so a user can find theirs while the other one is active.
    QTest::newRow("system") << AppLanguage::system << QStringLiteral("System") << QStringLiteral("Как в системе");
    QTest::newRow("en") << AppLanguage::en << QStringLiteral("English") << QStringLiteral("English");
    QTest::newRow("ru") << AppLanguage::ru << QStringLiteral("Русский") << QStringLiteral("Русский");
}

// The label is asked for after each switch. The language being labelled is separate from the one
// selected: the row for ru is also read while English is active.
void TestTexts::appLanguageLabels()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    select(AppLanguage::en);
    QCOMPARE(AppLanguages::label(language), english);
    select(AppLanguage::ru);
    QCOMPARE(AppLanguages::label(language), russian);
}

// Runs on a QCoreApplication, so the texts are tested without a display.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
