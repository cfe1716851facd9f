/*
 * Builds the sentences, option descriptions and number or path snippets the command-line tool
 * prints, and returns each as a QString without printing or storing anything. Sentences go through
 * one local helper that takes an English and a Russian text and hands back one of them; names,
 * units and figures are glued on outside it, so they read alike in both languages. Small
 * formatters at the end (levels, gains, paths, control characters) are reused by the longer
 * messages above them. No state is kept here, so the language setting and, for paths, the working
 * folder at the moment of the call decide the result.
 */
#include "cli/CliTexts.h"

#include "model/LoudnessPreset.h"
#include "model/OutputFormatMode.h"
#include "model/SourceAudioFormat.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "text/NumberText.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// Both texts are fully built before the call, whichever one is returned, so an argument must be
// valid for both languages. A message glued from several picks asks LanguageManager once per
// piece, so it stays in one language only while the setting does not change in between. Word order
// has to work in both languages for such gluing; where it does not, the whole sentence goes into a
// single pick.
QString pick(const QString& english, const QString& russian)
{
    return LanguageManager::pick(english, russian);
}

// Curly quotes in English, guillemets in Russian. The marks are added around the text as it is: a
// quote mark already inside it stays, and an empty text still shows as an empty pair, which lets a
// reader see that a value was given but empty.
QString quoted(const QString& text)
{
    return pick(u'\u201C' + text + u'\u201D', u'\u00AB' + text + u'\u00BB');
}

// The report's rule, so a figure reads the same on the console and in the CSV.
QString oneDecimal(double value, bool withSign)
{
    return NumberText::oneDecimal(value, withSign);
}

// The -f words after "keep", in the window's dropdown order.
QString formatsList()
{
    // Walks the enum's own list, so a format added there appears in the help and in the list of
    // allowed values without an edit here.
    QStringList words;
    for (OutputFormatMode mode : OutputFormatModes::allCases()) {
        // The callers write "keep" themselves, formatOption() with an explanation after it and
        // formatsAllowed() bare, so listing it here too would show it twice.
        if (mode != OutputFormatMode::keepOriginal) {
            words.append(OutputFormatModes::rawValue(mode));
        }
    }
    return words.join(QStringLiteral(", "));
}

// The extensions an import takes, as the file panel lists them.
QString inputFormats()
{
    // The upper-casing runs over the joined string, which leaves the commas alone: "wav" and
    // "flac" would read "WAV, FLAC". The help and the "nothing importable" error both use this
    // list, so they cannot disagree.
    return SourceAudioFormats::allRawValues().join(QStringLiteral(", ")).toUpper();
}

} // namespace

namespace CliTexts {

// The same in every language. tryHelp() and helpEpilogue() have the name typed into their
// sentences, so a rename has to reach those as well.
QString programName()
{
    return QStringLiteral("sonavel-cli");
}

// Turns an error into one finished sentence. Each kind reads its own fields of the error and
// ignores the rest, so whoever raises a kind must fill the ones its case uses: `option` for an
// unknown option, `value` for most of the report problems, `option`, `value` and `allowed` for a
// bad value. A field left empty leaves a gap in the sentence rather than failing.
QString usageMessage(const CliUsageError& error)
{
    switch (error.kind) {
    case CliUsageError::Kind::unknownOption:
        return pick(QStringLiteral("Unknown option "), QStringLiteral("Неизвестный параметр ")) + quoted(error.option) +
               u'.';
    case CliUsageError::Kind::missingValue:
        return pick(QStringLiteral("Option "), QStringLiteral("Параметру ")) + quoted(error.option) +
               pick(QStringLiteral(" needs a value."), QStringLiteral(" нужно значение."));
    // The detail is shown unchanged: no quotes, translation or full stop are added, so it has to
    // arrive as a complete sentence.
    case CliUsageError::Kind::parserError:
        return error.detail;
    case CliUsageError::Kind::noInput:
        return pick(QStringLiteral("No file or folder given."), QStringLiteral("Не указаны файлы или папки."));
    case CliUsageError::Kind::missingOutput:
        return pick(QStringLiteral("The output folder is required: --output DIR."),
                    QStringLiteral("Нужно указать папку вывода: --output DIR."));
    case CliUsageError::Kind::invalidValue:
        return pick(QStringLiteral("Invalid value "), QStringLiteral("Недопустимое значение ")) + quoted(error.value) +
               pick(QStringLiteral(" for "), QStringLiteral(" для ")) + error.option +
               pick(QStringLiteral(": expected "), QStringLiteral(": ожидается ")) + error.allowed + u'.';
    // The order of the two options matters: `option` becomes the subject and `other` the one it
    // clashes with, as in "--a cannot be combined with --b."
    case CliUsageError::Kind::conflictingOptions:
        return error.option + pick(QStringLiteral(" cannot be combined with "), QStringLiteral(" нельзя сочетать с ")) +
               error.other + u'.';
    case CliUsageError::Kind::nothingImportable:
        return pick(
            QStringLiteral("None of the inputs is a supported audio file (") + inputFormats() + QStringLiteral(")."),
            QStringLiteral("Среди указанных нет поддерживаемых аудиофайлов (") + inputFormats() + QStringLiteral(")."));
    case CliUsageError::Kind::reportIsSource:
        return pick(QStringLiteral("The report "), QStringLiteral("Отчёт ")) + quoted(error.value) +
               pick(QStringLiteral(" would replace one of the files to process; choose another path."),
                    QStringLiteral(" заменил бы один из обрабатываемых файлов; выберите другой путь."));
    case CliUsageError::Kind::reportIsOutput:
        return pick(QStringLiteral("The report "), QStringLiteral("Отчёт ")) + quoted(error.value) +
               pick(QStringLiteral(" would replace one of this run's outputs; choose another path."),
                    QStringLiteral(" заменил бы один из результатов этого запуска; выберите другой путь."));
    case CliUsageError::Kind::tagWithOutput:
        return pick(QStringLiteral("--tag cannot be combined with --output: it writes loudness tags into the files "
                                   "themselves, without copies."),
                    QStringLiteral("--tag нельзя сочетать с --output: теги громкости записываются в сами файлы, "
                                   "без копий."));
    case CliUsageError::Kind::reportFolderMissing:
        return pick(QStringLiteral("The report's folder "), QStringLiteral("Папка отчёта ")) + quoted(error.value) +
               pick(QStringLiteral(" does not exist."), QStringLiteral(" не существует."));
    case CliUsageError::Kind::watchNeedsFolder:
        return pick(QStringLiteral("--watch watches folders: "), QStringLiteral("--watch наблюдает за папками: ")) +
               quoted(error.value) + pick(QStringLiteral(" is not a folder."), QStringLiteral(" — не папка."));
    case CliUsageError::Kind::reportIsAudio:
        return pick(QStringLiteral("The report "), QStringLiteral("Отчёт ")) + quoted(error.value) +
               pick(QStringLiteral(" would replace an audio file; choose another path."),
                    QStringLiteral(" заменил бы аудиофайл; выберите другой путь."));
    case CliUsageError::Kind::reportIsRecord:
        return pick(QStringLiteral("The report "), QStringLiteral("Отчёт ")) + quoted(error.value) +
               pick(QStringLiteral(" would replace the output folder's run record; choose another path."),
                    QStringLiteral(" заменил бы журнал обработки папки вывода; выберите другой путь."));
    // No words of its own to translate: option, quoted file and detail are joined by a colon, so
    // the detail carries the whole explanation. The full stop is added here, so a detail that ends
    // in one would show two.
    case CliUsageError::Kind::invalidSpecFile:
        return error.option + u' ' + quoted(error.value) + QStringLiteral(": ") + error.detail + u'.';
    }
    // Reached only when `kind` holds a value none of the cases names. The switch has no default
    // label, which lets a compiler warn when a new kind lacks a case, and this line still gives
    // every path a return value.
    return error.detail;
}

QString tryHelp()
{
    return pick(QStringLiteral("Try \u201Csonavel-cli --help\u201D for more information."),
                QStringLiteral("Подробнее: \u00ABsonavel-cli --help\u00BB."));
}

QString appDescription()
{
    return pick(QStringLiteral("Sonavel: batch loudness normalization and audio conversion."),
                QStringLiteral("Sonavel: пакетная нормализация громкости и конвертация аудио."));
}

// The format list is inserted in mid-sentence, before the remark on video files, so the opening
// bracket is closed by the text that follows the list, not by inputFormats().
QString inputsArgument()
{
    return pick(QStringLiteral("Audio files (") + inputFormats() +
                    QStringLiteral("; of a video file its first audio stream) or folders, searched with their "
                                   "sub-folders, which the output mirrors."),
                QStringLiteral("Аудиофайлы (") + inputFormats() +
                    QStringLiteral("; у видеофайла — его первая звуковая дорожка) или папки вместе с вложенными; "
                                   "вложенные папки повторяются в выводе."));
}

QString outputOption()
{
    return pick(QStringLiteral("Output folder, created if missing (required)."),
                QStringLiteral("Папка вывода, создаётся при необходимости (обязательно)."));
}

// Lists the built-in presets in the order builtIn() gives them, so a new preset shows up in the
// help by itself. The default's id is typed into both texts instead, and has to be changed here if
// another preset becomes the default.
QString presetOption()
{
    QStringList entries;
    for (const LoudnessPreset& preset : LoudnessPreset::builtIn()) {
        // Tests whether a target is present, not its value. A preset with id "x" and target -16.0
        // reads "x (-16 LUFS)"; no decimals are printed, so a fractional target would appear
        // rounded in the help.
        if (preset.targetLUFS) {
            entries.append(preset.id + QStringLiteral(" (") + QString::asprintf("%.0f", *preset.targetLUFS) +
                           QStringLiteral(" LUFS)"));
        } else {
            // A preset without a target of its own takes its loudness from --target, so the help
            // points there in place of a number.
            entries.append(preset.id +
                           pick(QStringLiteral(" (the --target value)"), QStringLiteral(" (значение --target)")));
        }
    }
    return pick(QStringLiteral("Loudness preset, default theatre_ambience: "),
                QStringLiteral("Пресет громкости, по умолчанию theatre_ambience: ")) +
           entries.join(QStringLiteral(", ")) + u'.';
}

// The limits are typed into both texts and not read from a shared constant. When the accepted
// range changes, the English and the Russian text must change with it; the same goes for the
// ranges and defaults in the ceiling, limiter and jobs descriptions.
QString targetOption()
{
    return pick(QStringLiteral("Custom target loudness, -70 \u2026 -5 LUFS; selects the custom preset."),
                QStringLiteral("Своя целевая громкость, -70 \u2026 -5 LUFS; выбирает пресет custom."));
}

QString ceilingOption()
{
    return pick(QStringLiteral("True-peak ceiling, -9 \u2026 0 dBTP (default -1.0)."),
                QStringLiteral("Потолок true peak, -9 \u2026 0 dBTP (по умолчанию -1.0)."));
}

// The value is optional, so the text spells out the syntax itself: --limit alone means 6 dB, while
// another amount is attached with an equals sign, as in --limit=3.
QString limitOption()
{
    return pick(QStringLiteral("--limit[=DB]: limit true peaks so peaky material reaches the target; the limiter takes "
                               "off at most DB: 3, 6 or 9 (default 6)."),
                QStringLiteral("--limit[=DB]: ограничивать пики, чтобы материал с острыми пиками достиг цели; "
                               "лимитер снимает не более DB: 3, 6 или 9 (по умолчанию 6)."));
}

QString convertOnlyOption()
{
    return pick(QStringLiteral("Convert only, without loudness normalization."),
                QStringLiteral("Только конвертация, без нормализации громкости."));
}

QString formatOption()
{
    return pick(QStringLiteral("Output format: keep (the source's, default), ") + formatsList() +
                    QStringLiteral(". Opus is always 48 kHz."),
                QStringLiteral("Формат вывода: keep (как у исходного файла, по умолчанию), ") + formatsList() +
                    QStringLiteral(". Opus всегда 48 kHz."));
}

// The three accepted words are repeated in bitDepthAllowed(), which words the error for a wrong
// one, so the two have to be changed together. The rule for keep depends on the source: 16-bit
// stays 16-bit, while a 32-bit float source becomes 24-bit.
QString bitDepthOption()
{
    return pick(QStringLiteral("Bit depth of PCM and FLAC output: 16, 24 (default) or keep (a 16-bit source stays "
                               "16-bit, a wider or float one becomes 24-bit)."),
                QStringLiteral("Разрядность вывода PCM и FLAC: 16, 24 (по умолчанию) или keep (16-битный исходник "
                               "остаётся 16-битным, более широкий или float становится 24-битным)."));
}

QString sampleRateOption()
{
    return pick(QStringLiteral("Sample rate: keep (the source's, default), 44100 or 48000."),
                QStringLiteral("Частота дискретизации: keep (как у исходного файла, по умолчанию), 44100 или 48000."));
}

// The quotes in the brackets surround a slash: the slash is the character a prefix may not
// contain, the quotes are only punctuation. prefixAllowed() states the same rule for the error
// message.
QString prefixOption()
{
    return pick(QStringLiteral("Put TEXT before every output file name (no \u201C/\u201D)."),
                QStringLiteral("Добавить TEXT в начало имени каждого файла (без \u00AB/\u00BB)."));
}

QString reportOption()
{
    return pick(QStringLiteral("Write the report of the rendered files to FILE: CSV, or a QC report with pictures "
                               "when FILE ends in .html."),
                QStringLiteral("Записать отчёт об обработанных файлах в FILE: CSV или, если FILE оканчивается на "
                               ".html, отчёт контроля с картинками."));
}

// PASS and FAIL stay untranslated in the Russian text too, since they name the words to look for
// in the output.
QString checkOption()
{
    return pick(QStringLiteral("Check the inputs against a delivery spec (a built-in id or a spec file .json) and "
                               "write nothing but the report: PASS or FAIL per file, exit status 1 when any fails."),
                QStringLiteral("Проверить файлы на соответствие стандарту сдачи (встроенный id или файл .json), "
                               "ничего не записывая, кроме отчёта: PASS или FAIL для каждого файла, код выхода 1, "
                               "если какой-то не прошёл."));
}

QString specOption()
{
    return pick(QStringLiteral("Normalise to a delivery spec (id or .json file): its target and ceiling, then check "
                               "every output against it."),
                QStringLiteral("Нормализовать по стандарту сдачи (id или файл .json): его цель и потолок, затем "
                               "проверить каждый результат."));
}

QString listSpecsOption()
{
    return pick(QStringLiteral("List the built-in delivery specs: one id per line, then each with its rules and "
                               "source document."),
                QStringLiteral("Показать встроенные стандарты сдачи: по одному id в строке, затем каждый с "
                               "правилами и документом."));
}

// The wording comes from L and not from a pick here, so a change to this sentence is made there.
QString checkSummary(qint64 meeting, qint64 total, const QString& specName)
{
    return L::meetSpec(meeting, total, specName);
}

QString dryRunOption()
{
    return pick(QStringLiteral("Measure only and print the plan: loudness, gain, final loudness and true peak, "
                               "peak limiting, destination. Writes nothing but the --report file."),
                QStringLiteral("Только измерить и показать план: громкость, усиление, итоговая громкость и true peak, "
                               "ограничение, назначение. Ничего не записывает, кроме файла --report."));
}

QString jobsOption()
{
    return pick(
        QStringLiteral("Files processed at once, 1 \u2026 256 or auto: one per core, at most 16 (the default)."),
        QStringLiteral("Сколько файлов обрабатывать одновременно, 1 \u2026 256 или auto: по одному на ядро, "
                       "не больше 16 (по умолчанию)."));
}

QString languageOption()
{
    return pick(QStringLiteral("Language of the output: system (default), en, ru. Not stored."),
                QStringLiteral("Язык вывода: system (по умолчанию), en, ru. Не сохраняется."));
}

QString quietOption()
{
    return pick(QStringLiteral("Print only errors and the summary."), QStringLiteral("Выводить только ошибки и итог."));
}

QString helpOption()
{
    return pick(QStringLiteral("Show this help."), QStringLiteral("Показать эту справку."));
}

QString versionOption()
{
    return pick(QStringLiteral("Show the version."), QStringLiteral("Показать версию."));
}

QString watchOption()
{
    return pick(QStringLiteral("Keep running: process every audio file that appears or changes in the input folders "
                               "once it has settled. Implies --skip-existing; ends with Ctrl-C or SIGTERM."),
                QStringLiteral("Работать постоянно: обрабатывать каждый аудиофайл, который появляется или меняется "
                               "в папках ввода, когда запись в него закончена. Включает --skip-existing; "
                               "завершается по Ctrl-C или SIGTERM."));
}

QString listPresetsOption()
{
    return pick(QStringLiteral("Print the preset ids, one a line."),
                QStringLiteral("Вывести идентификаторы пресетов, по одному в строке."));
}

// English needs two forms: 1 gives "Watching 1 folder" and 3 gives "Watching 3 folders". The
// Russian sentence puts the number after a colon in brackets, where the noun keeps one form for
// any count, so it needs no such choice.
QString watching(qsizetype folders, const QString& outputFolder)
{
    const QString count = QString::number(folders);
    return pick((folders == 1 ? QStringLiteral("Watching 1 folder") : u"Watching "_s + count + u" folders"_s) +
                    u" for audio files; outputs go to "_s + outputFolder + u". Ctrl-C ends the watch."_s,
                u"Наблюдение за аудиофайлами (папок: "_s + count + u"); результаты сохраняются в "_s + outputFolder +
                    u". Ctrl-C завершает наблюдение."_s);
}

QString watchFailed(const QString& reason)
{
    return pick(u"Cannot watch the folders: "_s, u"Не удаётся наблюдать за папками: "_s) + reason;
}

QString listFormatsOption()
{
    return pick(QStringLiteral("Print the output format names for -f, one a line."),
                QStringLiteral("Вывести названия форматов вывода для -f, по одному в строке."));
}

// As with --limit, the value is optional: --album alone groups by folder, and --album=batch widens
// the group to the whole batch. Files named singly have no folder of their own in the batch, so
// the text says where they go.
QString albumOption()
{
    return pick(QStringLiteral("Keep loudness between tracks: one gain per album. Each folder is an album, "
                               "files given on their own form one together; --album=batch makes the whole "
                               "batch one album."),
                QStringLiteral("Сохранять громкость между треками: одно усиление на альбом. Каждая папка — "
                               "альбом, отдельно заданные файлы — один общий; --album=batch делает весь пакет "
                               "одним альбомом."));
}

QString dualMonoOption()
{
    return pick(QStringLiteral("Measure mono files as played on two speakers (+3 dB)."),
                QStringLiteral("Измерять моно как воспроизводимое на двух колонках (+3 дБ)."));
}

QString acceptDamagedOption()
{
    return pick(QStringLiteral("Render a file with undecodable stretches without them, as a warning, instead of "
                               "failing it."),
                QStringLiteral("Обрабатывать файл с недекодируемыми участками без них, с предупреждением, а не "
                               "завершать ошибкой."));
}

QString skipExistingOption()
{
    return pick(QStringLiteral("Skip files whose output the output folder's manifest records as made from the "
                               "same source with the same settings."),
                QStringLiteral("Пропускать файлы, чей результат по записи в папке вывода уже сделан из того же "
                               "источника с теми же настройками."));
}

QString tagOption()
{
    return pick(QStringLiteral("Write ReplayGain 2.0 tags (R128 gains in Opus) into the files themselves instead of "
                               "rendering copies; the audio stays untouched. Reference -18 LUFS, or --target."),
                QStringLiteral("Записывать теги ReplayGain 2.0 (в Opus \u2014 усиление R128) в сами файлы вместо "
                               "создания копий; звук не меняется. Опорный уровень -18 LUFS или --target."));
}

QString preserveMtimeOption()
{
    return pick(QStringLiteral("With --tag, keep each file's modification time."),
                QStringLiteral("С --tag сохранять время изменения каждого файла."));
}

QString jsonOption()
{
    return pick(QStringLiteral("Write one JSON object per file and a summary object to standard output; "
                               "the other lines go to standard error."),
                QStringLiteral("Выводить по объекту JSON на файл и итоговый объект в стандартный вывод; "
                               "остальные строки — в стандартный поток ошибок."));
}

// A fragment without a full stop, to be set inside a longer line. Without an album loudness it
// ends after the gain, as in "album gain +3.2 dB".
QString albumPart(double gain, const std::optional<double>& albumLUFS)
{
    QString text = pick(QStringLiteral("album gain "), QStringLiteral("усиление альбома "));
    text += CliTexts::decibels(gain);
    // Asks whether a loudness is present, so a measured 0.0 would still be printed.
    if (albumLUFS) {
        text += QStringLiteral(" (");
        text += pick(QStringLiteral("album "), QStringLiteral("альбом "));
        text += CliTexts::lufs(*albumLUFS);
        text += u')';
    }
    return text;
}

// The line breaks and the indent before the example are the layout, so the text has to be printed
// as it stands; oneLine() would run it together. The 130 is 128 + 2, the status for a run ended by
// Ctrl-C, which is signal 2. The codes are typed into both languages and have to follow any change
// to the exit statuses.
QString helpEpilogue()
{
    return pick(QStringLiteral("Progress goes to standard error, the results and the summary to standard output.\n"
                               "Exit status: 0 every file processed (peak-limited ones included), 1 a file failed,\n"
                               "2 a usage error, 130 interrupted (Ctrl-C cancels the running files first).\n\n"
                               "Example:\n"
                               "  sonavel-cli -o Normalized -p podcast --report Normalized/report.csv Recordings/\n"),
                QStringLiteral("Ход работы выводится в stderr, результаты и итог \u2014 в stdout.\n"
                               "Код выхода: 0 все файлы обработаны (в том числе с ограничением), 1 есть ошибки,\n"
                               "2 ошибка в параметрах, 130 прервано (Ctrl-C сначала отменяет текущие файлы).\n\n"
                               "Пример:\n"
                               "  sonavel-cli -o Normalized -p podcast --report Normalized/report.csv Recordings/\n"));
}

QString prefixAllowed()
{
    return pick(QStringLiteral("a text without \u201C/\u201D"), QStringLiteral("текст без \u00AB/\u00BB"));
}

// Puts "keep" in front of the same list the help shows, so the error names exactly the words the
// help offers, in the same order.
QString formatsAllowed()
{
    return QStringLiteral("keep, ") + formatsList();
}

QString bitDepthAllowed()
{
    return pick(QStringLiteral("16, 24 or keep"), QStringLiteral("16, 24 или keep"));
}

QString outputFolderFailed(const QString& path, const QString& reason)
{
    return pick(QStringLiteral("Could not create the output folder "),
                QStringLiteral("Не удалось создать папку вывода ")) +
           quoted(path) + QStringLiteral(": ") + reason;
}

namespace {

// Ends the sentence for both interruption messages, full stop included, so the callers add nothing
// after it: 3 and 10 give "3 of 10."
QString counts(qint64 done, qint64 total)
{
    return QString::number(done) + pick(QStringLiteral(" of "), QStringLiteral(" из ")) + QString::number(total) + u'.';
}

} // namespace

// Counts rendered files, where interruptedAnalysis() counts measured ones: the verb is what tells
// a reader how far the run had come. Stopped after 3 of 10 files it reads "Interrupted: rendered 3
// of 10."
QString interrupted(qint64 rendered, qint64 total)
{
    return pick(QStringLiteral("Interrupted: rendered "), QStringLiteral("Прервано: обработано ")) +
           counts(rendered, total);
}

QString interruptedAnalysis(qint64 measured, qint64 total)
{
    return pick(QStringLiteral("Interrupted: measured "), QStringLiteral("Прервано: измерено ")) +
           counts(measured, total);
}

QString dryRunNothingWritten()
{
    return pick(QStringLiteral("Dry run: nothing was written."), QStringLiteral("Пробный запуск: ничего не записано."));
}

QString plotOption()
{
    return pick(QStringLiteral("Write a loudness picture (PNG) of every measured file into DIR."),
                QStringLiteral("Записать картинку громкости (PNG) каждого измеренного файла в DIR."));
}

QString plotsWritten(qsizetype count, const QString& folder)
{
    // The count is filled in before the folder is appended. The other way round, a folder whose
    // name contains "%1" would have that part replaced by the number too.
    return pick(QStringLiteral("Pictures written: %1 in "), QStringLiteral("Картинок записано: %1 в ")).arg(count) +
           folder;
}

QString plotFailed(const QString& path)
{
    return pick(QStringLiteral("Could not write the picture "), QStringLiteral("Не удалось записать картинку ")) + path;
}

QString reportWritten(const QString& path)
{
    return pick(QStringLiteral("Report written: "), QStringLiteral("Отчёт записан: ")) + path;
}

QString noReport()
{
    return pick(QStringLiteral("No file was rendered, so no report was written."),
                QStringLiteral("Ни один файл не обработан, отчёт не записан."));
}

// The noun has to agree with `allowed`, the number right before it; `requested` stands alone and
// needs no noun. Asked for 16 with 12 allowed, it reads "The open-file limit allows 12 jobs at
// once, not 16; running 12."
QString jobsCapped(int requested, int allowed)
{
    const int lastTwo = allowed % 100;
    const int last = allowed % 10;
    // Russian picks the form by the last digit, except that 11 to 14 take the plural whatever
    // their last digit, so that test must come first: 11 would otherwise match the branch for 1.
    // Thus 1 and 21 take the singular, 2 to 4 and 22 the second form, and 5, 12 and 112 (whose
    // last two digits are 12) the plural.
    const QString russianJobs = lastTwo >= 11 && lastTwo <= 14 ? QStringLiteral(" одновременных заданий")
                                : last == 1              ? QStringLiteral(" одновременное задание")
                                : last >= 2 && last <= 4 ? QStringLiteral(" одновременных задания")
                                                         : QStringLiteral(" одновременных заданий");
    return pick(QStringLiteral("The open-file limit allows "),
                QStringLiteral("Ограничение на открытые файлы допускает ")) +
           QString::number(allowed) +
           pick(allowed == 1 ? QStringLiteral(" job at once, not ") : QStringLiteral(" jobs at once, not "),
                russianJobs + QStringLiteral(", а не ")) +
           QString::number(requested) + pick(QStringLiteral("; running "), QStringLiteral("; запускается ")) +
           QString::number(allowed) + u'.';
}

// Both texts are whole literals with nothing glued on. QStringLiteral keeps its characters in the
// program's constant data, so preparing these arguments takes no heap memory, which counts when
// memory has just run out. Adding a figure or a name here would bring an allocation back.
QString outOfMemory()
{
    return pick(QStringLiteral("Out of memory; the run stops. Allow more memory (ulimit -v) or run fewer jobs (-j)."),
                QStringLiteral("Не хватило памяти; обработка остановлена. Разрешите больше памяти (ulimit -v) "
                               "или запустите меньше заданий (-j)."));
}

// Whole literals again, for the same reason: a thread often fails to start because memory is
// short, as the advice in the text says.
QString threadFailed()
{
    return pick(QStringLiteral("Could not start a thread; the run stops. Allow more memory (ulimit -v) or run fewer "
                               "jobs (-j)."),
                QStringLiteral("Не удалось запустить поток; обработка остановлена. Разрешите больше памяти "
                               "(ulimit -v) или запустите меньше заданий (-j)."));
}

QString internalError()
{
    return pick(QStringLiteral("Internal error; the run stops."),
                QStringLiteral("Внутренняя ошибка; обработка остановлена."));
}

// This and the status words after it follow the chosen language, so they suit a reader at the
// console and not a script that compares them.
QString statusDone()
{
    return pick(QStringLiteral("done"), QStringLiteral("готово"));
}

QString statusConverted()
{
    return pick(QStringLiteral("converted"), QStringLiteral("сконвертирован"));
}

QString statusPeakLimited()
{
    return pick(QStringLiteral("limited by true peak"), QStringLiteral("ограничен по true peak"));
}

QString statusAlbum()
{
    return pick(QStringLiteral("at the album gain"), QStringLiteral("с усилением альбома"));
}

// The parameter is `value` here although the header calls it `decibels`: under that name it would
// hide the function decibels() that the body calls.
QString gain(double value)
{
    return pick(QStringLiteral("gain "), QStringLiteral("усиление ")) + decibels(value);
}

QString conversionOnly()
{
    return pick(QStringLiteral("conversion only"), QStringLiteral("только конвертация"));
}

// Levels such as LUFS and dBTP are printed without a plus sign, while decibels() asks for one,
// because a gain can go either way and its direction has to be visible.
QString lufs(double value)
{
    return oneDecimal(value, false) + QStringLiteral(" LUFS");
}

QString decibels(double value)
{
    return oneDecimal(value, true) + QStringLiteral(" dB");
}

QString dbtp(double value)
{
    return oneDecimal(value, false) + QStringLiteral(" dBTP");
}

// The dash stands in for number and unit together, so an unmeasured file does not read as a
// loudness of zero.
QString lufsOrDash(const std::optional<double>& value)
{
    return value ? lufs(*value) : QStringLiteral("\u2014");
}

// Shortens a path for reading by comparing text only: symbolic links are not resolved and letter
// case must match. The working folder itself does not lie inside itself, so it is shown in full.
// Since control characters are escaped, the result is meant for display and not for opening the
// file.
QString displayPath(const QString& absolutePath)
{
    // Both sides are cleaned first, so that "/data/mix/../mix/a.wav" is still recognised as lying
    // in "/data/mix".
    const QString cleaned = QDir::cleanPath(absolutePath);
    const QString here = QDir::cleanPath(QDir::currentPath());
    // The closing slash makes the match stop at a folder boundary: without it "/data/mix2/a.wav"
    // would count as inside "/data/mix". At the root the path already ends in a slash, and a
    // second one would match nothing.
    const QString herePrefix = here.endsWith(u'/') ? here : here + u'/';
    if (cleaned.startsWith(herePrefix)) {
        return escapedControls(cleaned.mid(herePrefix.size()));
    }
    return escapedControls(cleaned);
}

// Works through the text one UTF-16 unit at a time. Characters outside the basic range are stored
// as pairs of units far above the tested values, so they pass through whole. A backslash already
// in the text is left alone, so the result cannot be turned back into the original with certainty.
QString escapedControls(const QString& text, bool keepLineEnds)
{
    QString escaped;
    // Sized for the common case of nothing to escape; each control character takes four places
    // instead of one, and the string grows by itself when needed.
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Covers the codes below the space, then DEL (0x7F) and the second control block up to
        // 0x9F, which some terminals also obey. Tab and carriage return fall in the first range
        // and are escaped even when line ends are kept.
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        if (!control || (keepLineEnds && code == u'\n')) {
            escaped += c;
            continue;
        }
        // Padded to two digits so each escape has the same width: a line feed, 0x0A, becomes
        // "\x0A" and not "\xA". The highest code that gets here is 0x9F, so two digits are enough.
        escaped += QStringLiteral("\\x") + QString::number(code, 16).toUpper().rightJustified(2, u'0');
    }
    return escaped;
}

QString detailLine(const QString& details)
{
    const QStringList lines = details.split(u'\n', Qt::SkipEmptyParts);
    // Searches from the end, so the first line with visible text is the answer. The split drops
    // empty lines but keeps those holding only spaces or a carriage return, hence the trim before
    // the test: "open failed\r\nno space \r\n  " gives "no space" behind four spaces. Empty
    // details give an empty list and the loop does not run.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty()) {
            return QStringLiteral("    ") + line;
        }
    }
    return {};
}

// Each line break becomes one space, so "Failed.\nTry again." reads "Failed. Try again."; two
// breaks in a row leave two spaces. Other control characters are not touched, that being the work
// of escapedControls().
QString oneLine(const QString& text)
{
    QString line = text;
    line.replace(u'\n', u' ');
    return line;
}

} // namespace CliTexts
