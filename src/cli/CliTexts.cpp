#include "cli/CliTexts.h"

#include "files/FilePaths.h"
#include "model/SourceAudioFormat.h"
#include "text/L.h"
#include "text/NumberText.h"
#include "text/TextForms.h"

#include <QDir>

#include <algorithm>

using namespace Qt::StringLiterals;
using TextForms::pick;

namespace {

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

} // namespace

namespace CliTexts {

// The extensions an import takes, as the file panel lists them.
QString inputFormats()
{
    // The upper-casing runs over the joined string, which leaves the commas alone: "wav" and
    // "flac" would read "WAV, FLAC". The help and the "nothing importable" error both use this
    // list, so they cannot disagree.
    return SourceAudioFormats::allRawValues().join(QStringLiteral(", ")).toUpper();
}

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

// The wording comes from L and not from a pick here, so a change to this sentence is made there.
QString checkSummary(qint64 meeting, qint64 total, const QString& specName)
{
    return L::meetSpec(meeting, total, specName);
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

QString displayPath(const QString& absolutePath)
{
    return displayPath(absolutePath, QDir::cleanPath(QDir::currentPath()));
}

QString displayPath(const QString& absolutePath, const QString& here)
{
    const QString cleaned = FilePaths::cleaned(absolutePath);
    // Below `here`: it starts with `here` and a slash, unless `here` ends with one.
    const bool hereHasSlash = here.endsWith(u'/');
    if (cleaned.startsWith(here) &&
        (hereHasSlash || (cleaned.size() > here.size() && cleaned.at(here.size()) == u'/'))) {
        return escapedControls(cleaned.mid(hereHasSlash ? here.size() : here.size() + 1));
    }
    return escapedControls(cleaned);
}

QString escapedControls(const QString& text, bool keepLineEnds)
{
    const auto isEscaped = [keepLineEnds](QChar c) {
        const char16_t code = c.unicode();
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        return control && !(keepLineEnds && code == u'\n');
    };
    // A re-run prints thousands of plain paths: one without a control character is shared, not copied.
    if (std::none_of(text.cbegin(), text.cend(), isEscaped)) {
        return text;
    }
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (!isEscaped(c)) {
            escaped += c;
            continue;
        }
        escaped += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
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
