#include "text/L.h"

#include "text/LanguageManager.h"
#include "text/NumberText.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString pick(const QString& english, const QString& russian)
{
    return LanguageManager::pick(english, russian);
}

// Plain decimal, whatever the locale.
QString num(qint64 n)
{
    return QString::number(n);
}

// Reduced with the sign kept small, so the most negative number does not overflow.
qint64 lastDigits(qint64 n, qint64 modulus)
{
    const qint64 r = n % modulus;
    return r < 0 ? -r : r;
}

QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const qint64 lastTwo = lastDigits(n, 100);
    if (lastTwo >= 11 && lastTwo <= 14) {
        return many;
    }
    const qint64 last = lastDigits(n, 10);
    if (last == 1) {
        return one;
    }
    if (last >= 2 && last <= 4) {
        return few;
    }
    return many;
}

// "21 файл загружен", "22 файла загружено": the number with the whole phrase agreeing with it.
QString russianCount(qint64 n, const char16_t* one, const char16_t* few, const char16_t* many)
{
    return num(n) + u' ' + russianPlural(n, QString::fromUtf16(one), QString::fromUtf16(few), QString::fromUtf16(many));
}

QString englishPlural(qint64 n, const QString& singular, const QString& plural)
{
    return n == 1 ? singular : plural;
}

} // namespace

namespace L {

QString appSubtitle()
{
    return pick(QStringLiteral("Batch loudness normalization and audio conversion"),
                QStringLiteral("Пакетная нормализация громкости и конвертация аудио"));
}

QString processingComplete()
{
    return pick(QStringLiteral("Processing Complete"), QStringLiteral("Обработка завершена"));
}

QString files(qint64 n)
{
    return pick(num(n) + u' ' + englishPlural(n, QStringLiteral("file"), QStringLiteral("files")),
                num(n) + u' ' +
                    russianPlural(n, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов")));
}

QString filesProcessed(qint64 n)
{
    return pick(files(n) + QStringLiteral(" processed"),
                russianCount(n, u"файл обработан", u"файла обработано", u"файлов обработано"));
}

QString reachedTarget(qint64 n)
{
    return pick(
        num(n) + QStringLiteral(" reached target loudness"),
        russianCount(n, u"достиг целевой громкости", u"достигли целевой громкости", u"достигли целевой громкости"));
}

QString converted(qint64 n)
{
    return pick(num(n) + QStringLiteral(" converted"),
                russianCount(n, u"сконвертирован", u"сконвертировано", u"сконвертировано"));
}

QString peakLimited(qint64 n)
{
    return pick(num(n) + QStringLiteral(" limited by true peak"),
                russianCount(n, u"ограничен по пиковому уровню", u"ограничены по пиковому уровню",
                             u"ограничены по пиковому уровню"));
}

QString limitedToTarget(qint64 n)
{
    return num(n) + pick(QStringLiteral(" limited to reach the target"),
                         russianPlural(n, QStringLiteral(" ограничен, чтобы достичь цели"),
                                       QStringLiteral(" ограничены, чтобы достичь цели"),
                                       QStringLiteral(" ограничены, чтобы достичь цели")));
}

QString limitPeaks()
{
    return pick(QStringLiteral("Limit peaks to reach the target"),
                QStringLiteral("Ограничивать пики, чтобы достичь цели"));
}

QString limiterTook(double decibels)
{
    return pick(QStringLiteral("limiter "), QStringLiteral("лимитер ")) + decimal(-decibels, 1) +
           pick(QStringLiteral(" dB"), QStringLiteral(" дБ"));
}

QString failedCount(qint64 n)
{
    return num(n) + pick(QStringLiteral(" failed"), QStringLiteral(" с ошибкой"));
}

QString upToDateCount(qint64 n)
{
    return num(n) + pick(QStringLiteral(" up to date"),
                         u' ' + russianPlural(n, QStringLiteral("уже обработан"), QStringLiteral("уже обработаны"),
                                              QStringLiteral("уже обработаны")));
}

QString upToDate()
{
    return pick(QStringLiteral("Up to date"), QStringLiteral("Уже обработан"));
}

QString keepAlbumLoudness()
{
    return pick(QStringLiteral("Keep loudness between tracks (album)"),
                QStringLiteral("Сохранять громкость между треками (альбом)"));
}

QString dualMono()
{
    return pick(QStringLiteral("Treat mono files as played on two speakers (dual mono)"),
                QStringLiteral("Считать моно-файлы звучащими на двух колонках (двойное моно)"));
}

QString skipUpToDate()
{
    return pick(QStringLiteral("Skip files already done with these settings"),
                QStringLiteral("Пропускать уже обработанные с этими настройками"));
}

QString albumGain()
{
    return pick(QStringLiteral("Album gain"), QStringLiteral("Усиление альбома"));
}

QString albumLoudness()
{
    return pick(QStringLiteral("Album loudness"), QStringLiteral("Громкость альбома"));
}

QString revealOutputFolder()
{
    return pick(QStringLiteral("Reveal Output Folder"), QStringLiteral("Открыть папку вывода"));
}

QString processNewFiles()
{
    return pick(QStringLiteral("Process New Files"), QStringLiteral("Обработать новые файлы"));
}

QString panelSelectFiles()
{
    return pick(QStringLiteral("Select audio files to add to the queue"),
                QStringLiteral("Выберите аудиофайлы для добавления в очередь"));
}

QString panelSelectFolder()
{
    return pick(QStringLiteral("Select a folder to scan for audio files"),
                QStringLiteral("Выберите папку для поиска аудиофайлов"));
}

QString panelChooseDestination()
{
    return pick(QStringLiteral("Choose where prepared audio will be saved"),
                QStringLiteral("Выберите, куда сохранять подготовленное аудио"));
}

QString dropHere()
{
    return pick(QStringLiteral("Drop audio files or folders here"),
                QStringLiteral("Перетащите аудиофайлы или папки сюда"));
}

QString filesLoaded(qint64 n)
{
    return pick(files(n) + QStringLiteral(" loaded"),
                russianCount(n, u"файл загружен", u"файла загружено", u"файлов загружено"));
}

QString folders(qint64 n)
{
    return pick(num(n) + u' ' + englishPlural(n, QStringLiteral("folder"), QStringLiteral("folders")),
                num(n) + u' ' +
                    russianPlural(n, QStringLiteral("папка"), QStringLiteral("папки"), QStringLiteral("папок")));
}

QString individualFiles()
{
    return pick(QStringLiteral("Individual files"), QStringLiteral("Отдельные файлы"));
}

QString analyzeLoudness()
{
    return pick(QStringLiteral("Analyze Loudness"), QStringLiteral("Анализ громкости"));
}

QString processFiles(qint64 n)
{
    return pick(QStringLiteral("Process ") + num(n) + u' ' +
                    englishPlural(n, QStringLiteral("File"), QStringLiteral("Files")),
                QStringLiteral("Обработать ") + files(n));
}

QString filesReady(qint64 n)
{
    return pick(files(n) + QStringLiteral(" ready"), russianCount(n, u"файл готов", u"файла готово", u"файлов готово"));
}

QString analyzingProgress(qint64 done, qint64 total)
{
    return pick(QStringLiteral("Analyzing loudness\u2026 "), QStringLiteral("Анализ громкости\u2026 ")) + num(done) +
           u'/' + num(total);
}

QString processingProgress(qint64 done, qint64 total)
{
    return pick(QStringLiteral("Processing ") + num(done) + QStringLiteral(" of ") + num(total),
                QStringLiteral("Обработка ") + num(done) + QStringLiteral(" из ") + num(total));
}

QString noOutputFolder()
{
    return pick(QStringLiteral("No output folder selected"), QStringLiteral("Папка вывода не выбрана"));
}

QString added(qint64 n)
{
    return pick(num(n) + QStringLiteral(" added"), russianCount(n, u"добавлен", u"добавлено", u"добавлено"));
}

QString alreadyInQueue(qint64 n)
{
    return num(n) + pick(QStringLiteral(" already in queue"), QStringLiteral(" уже в очереди"));
}

QString unsupportedIgnored(qint64 n)
{
    return pick(
        num(n) + QStringLiteral(" unsupported ignored"),
        russianCount(n, u"неподдерживаемый пропущен", u"неподдерживаемых пропущено", u"неподдерживаемых пропущено"));
}

std::optional<QString> importNotice(qint64 addedCount, qint64 duplicates, qint64 unsupported)
{
    QStringList parts;
    if (addedCount > 0) {
        parts.append(added(addedCount));
    }
    if (duplicates > 0) {
        parts.append(alreadyInQueue(duplicates));
    }
    if (unsupported > 0) {
        parts.append(unsupportedIgnored(unsupported));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString skippedNames(const QStringList& names)
{
    return num(names.size()) +
           pick(QStringLiteral(" skipped, name or path not usable: "),
                QStringLiteral(" пропущено, имя или путь непригодны: ")) +
           names.join(QStringLiteral(", "));
}

std::optional<QString> importNotice(qint64 addedCount, qint64 duplicates, qint64 unsupported,
                                    const QStringList& skipped)
{
    const std::optional<QString> counts = importNotice(addedCount, duplicates, unsupported);
    if (skipped.isEmpty()) {
        return counts;
    }
    return counts ? *counts + QStringLiteral(" \u00B7 ") + skippedNames(skipped) : skippedNames(skipped);
}

QString normalizeLoudness()
{
    return pick(QStringLiteral("Normalize loudness"), QStringLiteral("Нормализовать громкость"));
}

QString truePeakCeiling()
{
    return pick(QStringLiteral("True Peak Ceiling"), QStringLiteral("Потолок пика"));
}

QString noFolderSelected()
{
    return pick(QStringLiteral("No folder selected"), QStringLiteral("Папка не выбрана"));
}

QString revealWhenComplete()
{
    return pick(QStringLiteral("Reveal in file manager when complete"),
                QStringLiteral("Открыть в файловом менеджере по завершении"));
}

QString noFilesInQueue()
{
    return pick(QStringLiteral("No files in queue"), QStringLiteral("Очередь пуста"));
}

QString removeFromQueue()
{
    return pick(QStringLiteral("Remove from queue"), QStringLiteral("Убрать из очереди"));
}

QString processSelected(qint64 n)
{
    return pick(QStringLiteral("Process Selected ("), QStringLiteral("Обработать выбранные (")) + num(n) + u')';
}

QString ofFiles(qint64 done, qint64 total)
{
    return pick(num(done) + QStringLiteral(" of ") + num(total) + QStringLiteral(" files"),
                num(done) + QStringLiteral(" из ") + num(total));
}

QString warnInsideSource()
{
    return pick(QStringLiteral("The output folder overlaps your imported files. Exports will be kept separate, but "
                               "choosing a folder outside the source is recommended."),
                QStringLiteral("Папка вывода пересекается с импортированными файлами. Экспорт останется отдельным, "
                               "но рекомендуется выбрать папку вне источника."));
}

QString warnNotWritable()
{
    return pick(QStringLiteral("Sonavel can't write to this folder. Choose a different destination."),
                QStringLiteral("Sonavel не может писать в эту папку. Выберите другое назначение."));
}

QString supportMenuItem()
{
    return pick(QStringLiteral("Support the project"), QStringLiteral("Поддержать проект"));
}

QString supportTitle()
{
    return pick(QStringLiteral("Thank you for using Sonavel"), QStringLiteral("Спасибо, что пользуетесь Sonavel"));
}

QString supportBody()
{
    return pick(QStringLiteral("Sonavel is a free tool by Velmora Tools. If it helps your work, you can support its "
                               "development with a tip or by subscribing to the channel. It's entirely optional "
                               "\u2014 and it helps new tools get made."),
                QStringLiteral("Sonavel \u2014 бесплатный инструмент от Velmora Tools. Если он помогает вам в "
                               "работе, вы можете поддержать разработку чаевыми или подпиской на канал. Это "
                               "полностью добровольно и помогает выпускать новые инструменты."));
}

QString supportChannelButton()
{
    return pick(QStringLiteral("Subscribe to channel"), QStringLiteral("Подписаться на канал"));
}

QString engineStopped()
{
    return pick(QStringLiteral("The audio engine stopped unexpectedly"),
                QStringLiteral("Аудиодвижок неожиданно остановился"));
}

QString engineMissing()
{
    return pick(QStringLiteral("The audio engine is missing or could not start \u2014 reinstall Sonavel."),
                QStringLiteral("Аудиодвижок не найден или не запускается \u2014 переустановите Sonavel."));
}

QString coverNotKept()
{
    return pick(QStringLiteral("cover not kept"), QStringLiteral("обложка не сохранена"));
}

QString downmixedToStereo()
{
    return pick(QStringLiteral("downmixed to stereo"), QStringLiteral("сведено в стерео"));
}

QString outputLoudnessOff(double measuredLUFS, double plannedLUFS)
{
    const QString measured = decimal(measuredLUFS, 1);
    const QString planned = decimal(plannedLUFS, 1);
    const QString off = decimal(std::abs(measuredLUFS - plannedLUFS), 1);
    return pick(QStringLiteral("The output measures ") + measured + QStringLiteral(" LUFS, ") + off +
                    QStringLiteral(" LU from the planned ") + planned + QStringLiteral(" LUFS."),
                QStringLiteral("Громкость результата \u2014 ") + measured + QStringLiteral(" LUFS, на ") + off +
                    QStringLiteral(" LU от запланированных ") + planned + QStringLiteral(" LUFS."));
}

QString outputPeakOver(double measuredTruePeak, double ceiling)
{
    const QString measured = decimal(measuredTruePeak, 1);
    const QString limit = decimal(ceiling, 1);
    return pick(QStringLiteral("The output\u2019s true peak measures ") + measured +
                    QStringLiteral(" dBTP, above the ceiling of ") + limit + QStringLiteral(" dBTP."),
                QStringLiteral("Истинный пик результата \u2014 ") + measured + QStringLiteral(" dBTP, выше потолка ") +
                    limit + QStringLiteral(" dBTP."));
}

QString failedSourceMissing(const QString& fileName)
{
    return pick(u"Could not process \u201C" + fileName +
                    u"\u201D.\nThe file is no longer there \u2014 it was moved, renamed or deleted.",
                u"Не удалось обработать \u00AB" + fileName +
                    u"\u00BB.\nФайла больше нет \u2014 его переместили, переименовали или удалили.");
}

QString failedSourceUnreadable(const QString& fileName)
{
    return pick(u"Could not read \u201C" + fileName + u"\u201D.\nSonavel doesn\u2019t have permission to read it.",
                u"Не удалось прочитать \u00AB" + fileName + u"\u00BB.\nУ Sonavel нет прав на чтение этого файла.");
}

QString failedUnsupportedCodec(const QString& fileName)
{
    return pick(u"Could not read \u201C" + fileName + u"\u201D.\nIts audio is in a format Sonavel cannot decode.",
                u"Не удалось прочитать \u00AB" + fileName +
                    u"\u00BB.\nЗвук в этом файле записан в формате, который Sonavel не может декодировать.");
}

QString failedReadOnlyDisk(const QString& fileName)
{
    return pick(u"Could not save \u201C" + fileName +
                    u"\u201D.\nThe disk is read-only \u2014 choose an output folder on another disk.",
                u"Не удалось сохранить \u00AB" + fileName +
                    u"\u00BB.\nДиск доступен только для чтения \u2014 выберите папку вывода на другом диске.");
}

QString failedNameTooLong(const QString& fileName)
{
    return pick(u"Could not save \u201C" + fileName +
                    u"\u201D.\nThe file name is too long for the disk \u2014 shorten it or the prefix.",
                u"Не удалось сохранить \u00AB" + fileName +
                    u"\u00BB.\nИмя файла слишком длинное для диска \u2014 сократите его или префикс.");
}

QString allowedRange(double minimum, double maximum, const QString& unit)
{
    // The bounds as the number fields show them.
    const QString low = decimal(minimum, 1);
    const QString high = decimal(maximum, 1);
    return pick(QStringLiteral("From ") + low + QStringLiteral(" to ") + high + u' ' + unit,
                QStringLiteral("От ") + low + QStringLiteral(" до ") + high + u' ' + unit);
}

QString stopProcessingAndQuit()
{
    return pick(QStringLiteral("Stop processing and quit?"), QStringLiteral("Остановить обработку и выйти?"));
}

QString stopAndQuit()
{
    return pick(QStringLiteral("Stop and Quit"), QStringLiteral("Остановить и выйти"));
}

QString keepProcessing()
{
    return pick(QStringLiteral("Keep Processing"), QStringLiteral("Продолжить обработку"));
}

QString reportSaved()
{
    return pick(QStringLiteral("Report saved"), QStringLiteral("Отчёт сохранён"));
}

QString revealFailed()
{
    return pick(QStringLiteral("The output folder could not be shown in the file manager."),
                QStringLiteral("Не удалось показать папку вывода в файловом менеджере."));
}

QString processNeedsOutputFolder()
{
    return pick(QStringLiteral("Choose an output folder to process"),
                QStringLiteral("Выберите папку вывода, чтобы начать обработку"));
}

QString processNeedsReadyFiles()
{
    return pick(QStringLiteral("No files ready to process"), QStringLiteral("Нет файлов, готовых к обработке"));
}

QString processRunInProgress()
{
    return pick(QStringLiteral("A run is in progress"), QStringLiteral("Идёт обработка"));
}

QString needsAttention()
{
    return pick(QStringLiteral("Files that need attention"), QStringLiteral("Файлы, требующие внимания"));
}

QString unreadableFile()
{
    return pick(QStringLiteral("This file could not be measured."), QStringLiteral("Не удалось измерить этот файл."));
}

QString measuredLoudness()
{
    return pick(QStringLiteral("Loudness"), QStringLiteral("Громкость"));
}

QString measuredTruePeak()
{
    return pick(QStringLiteral("True peak"), QStringLiteral("Истинный пик"));
}

QString measuredLoudnessRange()
{
    return pick(QStringLiteral("Loudness range"), QStringLiteral("Диапазон громкости"));
}

QString plannedGain()
{
    return pick(QStringLiteral("Planned gain"), QStringLiteral("Плановое усиление"));
}

QString fullPath()
{
    return pick(QStringLiteral("Path"), QStringLiteral("Путь"));
}

QString windowHelp()
{
    return pick(u"Usage: sonavel [options]\n"
                u"Sonavel: batch loudness normalization and audio conversion.\n\n"
                u"Options:\n"
                u"  -h, --help     Show this help.\n"
                u"  -v, --version  Show the version.\n\n"
                u"The window opens with the settings of the last session. To process files from a terminal or a\n"
                u"script, use sonavel-cli.\n"_s,
                u"Использование: sonavel [параметры]\n"
                u"Sonavel: пакетная нормализация громкости и конвертация аудио.\n\n"
                u"Параметры:\n"
                u"  -h, --help     Показать эту справку.\n"
                u"  -v, --version  Показать версию.\n\n"
                u"Окно открывается с настройками прошлого сеанса. Для обработки файлов из терминала или\n"
                u"скрипта есть sonavel-cli.\n"_s);
}

QString peakLimitedWarning(double target)
{
    const QString value = decimal(target, 2);
    return pick(QStringLiteral("Target ") + value +
                    QStringLiteral(" \u2192 could not reach target without exceeding the true peak ceiling. "
                                   "Normalized to the highest safe level."),
                QStringLiteral("Цель ") + value +
                    QStringLiteral(" \u2192 недостижима без превышения потолка истинного пика. "
                                   "Нормализовано до наибольшего безопасного уровня."));
}

QString tooQuietToMeasure()
{
    return pick(QStringLiteral("Too quiet or too short to measure \u2014 copied without gain"),
                QStringLiteral("Слишком тихий или короткий для измерения \u2014 скопирован без усиления"));
}

QString albumTracksCount(qint64 n)
{
    return num(n) +
           pick(QStringLiteral(" in albums at the album gain"), QStringLiteral(" в альбомах с усилением альбома"));
}

QString offTargetCount(qint64 n)
{
    return num(n) + pick(QStringLiteral(" landed off target"),
                         russianPlural(n, QStringLiteral(" не попал в цель"), QStringLiteral(" не попали в цель"),
                                       QStringLiteral(" не попали в цель")));
}

QString unmeasurableCount(qint64 n)
{
    return num(n) + pick(QStringLiteral(" too quiet or too short to measure"),
                         russianPlural(n, QStringLiteral(" слишком тихий или короткий для измерения"),
                                       QStringLiteral(" слишком тихих или коротких для измерения"),
                                       QStringLiteral(" слишком тихих или коротких для измерения")));
}

QString unreadableFolders(const QStringList& folders)
{
    return num(folders.size()) +
           pick(englishPlural(folders.size(), QStringLiteral(" folder could not be opened: "),
                              QStringLiteral(" folders could not be opened: ")),
                russianPlural(folders.size(), QStringLiteral(" папку не удалось открыть: "),
                              QStringLiteral(" папки не удалось открыть: "),
                              QStringLiteral(" папок не удалось открыть: "))) +
           folders.join(QStringLiteral(", "));
}

QString earlierOutputsLeftOut(const QStringList& names)
{
    return num(names.size()) +
           pick(QStringLiteral(" left out, written by Sonavel into the output folder: "),
                russianPlural(names.size(), QStringLiteral(" пропущен, записан Sonavel в папку вывода: "),
                              QStringLiteral(" пропущено, записаны Sonavel в папку вывода: "),
                              QStringLiteral(" пропущено, записаны Sonavel в папку вывода: "))) +
           names.join(QStringLiteral(", "));
}

QString renderedElsewhere()
{
    return pick(QStringLiteral("Being rendered by another Sonavel process"),
                QStringLiteral("Обрабатывается другим процессом Sonavel"));
}

QString renderedElsewhereCount(qint64 n)
{
    return num(n) + pick(QStringLiteral(" being rendered by another Sonavel process"),
                         u' ' +
                             russianPlural(n, QStringLiteral("обрабатывается"), QStringLiteral("обрабатываются"),
                                           QStringLiteral("обрабатываются")) +
                             QStringLiteral(" другим процессом Sonavel"));
}

QString runRecordUnreadable(const QString& path, const QString& reason)
{
    return pick(QStringLiteral("The run record ") + path + QStringLiteral(" cannot be read: ") + reason +
                    QStringLiteral("; move it away to start afresh"),
                QStringLiteral("Журнал обработки ") + path + QStringLiteral(" не читается: ") + reason +
                    QStringLiteral("; уберите его, чтобы начать заново"));
}

QString runRecordNotWritten(const QString& reason)
{
    return pick(QStringLiteral("The run record could not be written: "),
                QStringLiteral("Не удалось записать журнал обработки: ")) +
           reason;
}

QString nameShortened(const QString& fileName)
{
    return pick(QStringLiteral("Name shortened to fit the file system: "),
                QStringLiteral("Имя сокращено под ограничение файловой системы: ")) +
           fileName;
}

namespace {

QString tenth(double value)
{
    return NumberText::oneDecimal(value, false);
}

QString rangeLimits(std::optional<double> minimum, std::optional<double> maximum)
{
    QStringList parts;
    if (minimum) {
        parts.append(pick(QStringLiteral("min "), QStringLiteral("мин. ")) + tenth(*minimum));
    }
    if (maximum) {
        parts.append(pick(QStringLiteral("max "), QStringLiteral("макс. ")) + tenth(*maximum));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString specIntegratedMissed(double value, double target, double tolerance)
{
    return pick(QStringLiteral("integrated "), QStringLiteral("интегральная громкость ")) + tenth(value) +
           QStringLiteral(" LUFS (") + pick(QStringLiteral("target "), QStringLiteral("цель ")) + tenth(target) +
           QStringLiteral(" \u00b1") + tenth(tolerance) + u')';
}

QString specTruePeakOver(double value, double maximum)
{
    return pick(QStringLiteral("true peak "), QStringLiteral("истинный пик ")) + tenth(value) +
           QStringLiteral(" dBTP (") + pick(QStringLiteral("max "), QStringLiteral("макс. ")) + tenth(maximum) + u')';
}

QString specShortTermOver(double value, double maximum)
{
    return pick(QStringLiteral("max short-term "), QStringLiteral("макс. кратковременная ")) + tenth(value) +
           QStringLiteral(" LUFS (") + pick(QStringLiteral("max "), QStringLiteral("макс. ")) + tenth(maximum) + u')';
}

QString specMomentaryOver(double value, double maximum)
{
    return pick(QStringLiteral("max momentary "), QStringLiteral("макс. мгновенная ")) + tenth(value) +
           QStringLiteral(" LUFS (") + pick(QStringLiteral("max "), QStringLiteral("макс. ")) + tenth(maximum) + u')';
}

QString specRangeMissed(double value, std::optional<double> minimum, std::optional<double> maximum)
{
    return pick(QStringLiteral("loudness range "), QStringLiteral("диапазон громкости ")) + tenth(value) +
           QStringLiteral(" LU (") + rangeLimits(minimum, maximum) + u')';
}

QString specSampleRateMissed(qint64 value, qint64 wanted)
{
    return pick(QStringLiteral("sample rate ") + num(value) + QStringLiteral(" Hz (") + num(wanted) +
                    QStringLiteral(" Hz)"),
                QStringLiteral("частота дискретизации ") + num(value) + QStringLiteral(" Гц (нужно ") + num(wanted) +
                    QStringLiteral(" Гц)"));
}

QString specChannelsMissed(qint64 value, qint64 wanted)
{
    return pick(QStringLiteral("channels ") + num(value) + QStringLiteral(" (") + num(wanted) + u')',
                QStringLiteral("каналов ") + num(value) + QStringLiteral(" (нужно ") + num(wanted) + u')');
}

QString specIntegratedRule(double target, double tolerance)
{
    return pick(QStringLiteral("integrated "), QStringLiteral("интегральная громкость ")) + tenth(target) +
           QStringLiteral(" LUFS \u00b1") + tenth(tolerance) + QStringLiteral(" LU");
}

QString specTruePeakRule(double maximum)
{
    return pick(QStringLiteral("true peak \u2264 "), QStringLiteral("истинный пик \u2264 ")) + tenth(maximum) +
           QStringLiteral(" dBTP");
}

QString specShortTermRule(double maximum)
{
    return pick(QStringLiteral("max short-term \u2264 "), QStringLiteral("макс. кратковременная \u2264 ")) +
           tenth(maximum) + QStringLiteral(" LUFS");
}

QString specMomentaryRule(double maximum)
{
    return pick(QStringLiteral("max momentary \u2264 "), QStringLiteral("макс. мгновенная \u2264 ")) + tenth(maximum) +
           QStringLiteral(" LUFS");
}

QString specRangeRule(std::optional<double> minimum, std::optional<double> maximum)
{
    return pick(QStringLiteral("loudness range "), QStringLiteral("диапазон громкости ")) +
           rangeLimits(minimum, maximum) + QStringLiteral(" LU");
}

QString specSampleRateRule(qint64 rate)
{
    return pick(QStringLiteral("sample rate ") + num(rate) + QStringLiteral(" Hz"),
                QStringLiteral("частота дискретизации ") + num(rate) + QStringLiteral(" Гц"));
}

QString specChannelsRule(qint64 channels)
{
    return pick(QStringLiteral("channels: "), QStringLiteral("каналов: ")) + num(channels);
}

QString meetSpec(qint64 meeting, qint64 total, const QString& specName)
{
    return pick(num(meeting) + QStringLiteral(" of ") + num(total) + u' ' +
                    englishPlural(meeting, QStringLiteral("meets"), QStringLiteral("meet")) + u' ' + specName,
                num(meeting) + QStringLiteral(" из ") + num(total) + u' ' +
                    russianPlural(meeting, QStringLiteral("соответствует"), QStringLiteral("соответствуют"),
                                  QStringLiteral("соответствуют")) +
                    u' ' + specName);
}

QString deliverTo()
{
    return pick(QStringLiteral("Deliver to"), QStringLiteral("Стандарт сдачи"));
}

QString noDeliverySpec()
{
    return pick(QStringLiteral("No spec"), QStringLiteral("Без стандарта"));
}

QString loadSpecFile()
{
    return pick(QStringLiteral("Load spec file\u2026"), QStringLiteral("Загрузить файл стандарта\u2026"));
}

QString specFileFilter()
{
    return pick(QStringLiteral("Spec files (*.json)"), QStringLiteral("Файлы стандартов (*.json)"));
}

QString specFileUnreadable(const QString& reason)
{
    return pick(QStringLiteral("Could not read the spec file: "),
                QStringLiteral("Не удалось прочитать файл стандарта: ")) +
           reason;
}

QString specFileNotJson(const QString& reason)
{
    return pick(QStringLiteral("The spec file is not valid JSON: "),
                QStringLiteral("Файл стандарта не является правильным JSON: ")) +
           reason;
}

QString specFileNotObject()
{
    return pick(QStringLiteral("The spec file must hold one JSON object"),
                QStringLiteral("Файл стандарта должен содержать один объект JSON"));
}

QString specFileMissingField(const QString& field)
{
    return pick(QStringLiteral("The spec file lacks the field \u201c") + field + QStringLiteral("\u201d"),
                QStringLiteral("В файле стандарта нет поля \u00ab") + field + QStringLiteral("\u00bb"));
}

QString specFileWrongType(const QString& field)
{
    return pick(QStringLiteral("The spec file\u2019s field \u201c") + field +
                    QStringLiteral("\u201d has the wrong type"),
                QStringLiteral("Поле \u00ab") + field + QStringLiteral("\u00bb файла стандарта имеет неверный тип"));
}

QString specFileOutOfRange(const QString& field)
{
    return pick(QStringLiteral("The spec file\u2019s field \u201c") + field + QStringLiteral("\u201d is out of range"),
                QStringLiteral("Поле \u00ab") + field +
                    QStringLiteral("\u00bb файла стандарта вне допустимых значений"));
}

QString specFileUnknownField(const QString& field)
{
    return pick(QStringLiteral("The spec file has an unknown field \u201c") + field + QStringLiteral("\u201d"),
                QStringLiteral("В файле стандарта неизвестное поле \u00ab") + field + QStringLiteral("\u00bb"));
}

QString maxMomentary()
{
    return pick(QStringLiteral("Max momentary"), QStringLiteral("Макс. мгновенная"));
}

QString maxShortTerm()
{
    return pick(QStringLiteral("Max short-term"), QStringLiteral("Макс. кратковременная"));
}

QString qcReportTitle()
{
    return pick(QStringLiteral("Loudness QC report"), QStringLiteral("Отчёт о контроле громкости"));
}

QString qcSpec()
{
    return pick(QStringLiteral("Spec"), QStringLiteral("Стандарт"));
}

QString qcSourceDocument()
{
    return pick(QStringLiteral("Source document"), QStringLiteral("Документ"));
}

QString qcFile()
{
    return pick(QStringLiteral("File"), QStringLiteral("Файл"));
}

QString qcVerdict()
{
    return pick(QStringLiteral("Verdict"), QStringLiteral("Вердикт"));
}

QString qcPass()
{
    return pick(QStringLiteral("Pass"), QStringLiteral("Соответствует"));
}

QString qcFail()
{
    return pick(QStringLiteral("Fail"), QStringLiteral("Не соответствует"));
}

QString qcNotMeasured()
{
    return pick(QStringLiteral("Not measured"), QStringLiteral("Не измерен"));
}

QString qcNoSpec()
{
    return pick(QStringLiteral("No spec chosen: measurements only"),
                QStringLiteral("Стандарт не выбран: только измерения"));
}

QString qcGenerated(const QString& version, const QString& date)
{
    return pick(QStringLiteral("Made with Sonavel "), QStringLiteral("Создано в Sonavel ")) + version +
           QStringLiteral(" \u00b7 ") + date;
}

QString reportFileFilterCSV()
{
    return pick(QStringLiteral("CSV report (*.csv)"), QStringLiteral("Отчёт CSV (*.csv)"));
}

QString reportFileFilterHTML()
{
    return pick(QStringLiteral("HTML QC report (*.html)"), QStringLiteral("Отчёт контроля HTML (*.html)"));
}

QString decimal(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (LanguageManager::currentIsRussian()) {
        text.replace(u'.', u',');
    }
    return text;
}

QString fixTarget(double minimum, double maximum)
{
    const QString low = decimal(minimum, 1);
    const QString high = decimal(maximum, 1);
    return pick(u"Fix the target loudness: from " + low + u" to " + high + u" LUFS",
                u"Исправьте целевую громкость: от " + low + u" до " + high + u" LUFS");
}

QString fixCeiling(double minimum, double maximum)
{
    const QString low = decimal(minimum, 1);
    const QString high = decimal(maximum, 1);
    return pick(u"Fix the true-peak ceiling: from " + low + u" to " + high + u" dBTP",
                u"Исправьте потолок истинного пика: от " + low + u" до " + high + u" dBTP");
}

QString targetLoudness()
{
    return pick(QStringLiteral("Target Loudness"), QStringLiteral("Целевая громкость"));
}

QString settings()
{
    return pick(QStringLiteral("Settings"), QStringLiteral("Настройки"));
}

QString showSettings()
{
    return pick(QStringLiteral("Show the settings"), QStringLiteral("Показать настройки"));
}

QString hideSettings()
{
    return pick(QStringLiteral("Fold the settings into this line, so the queue shows more files"),
                QStringLiteral("Свернуть настройки в эту строку, чтобы очередь показывала больше файлов"));
}

QString loudnessUnchanged()
{
    return pick(QStringLiteral("Loudness unchanged"), QStringLiteral("Громкость без изменений"));
}

QString channels(int count)
{
    if (count == 1) {
        return pick(QStringLiteral("mono"), QStringLiteral("моно"));
    }
    if (count == 2) {
        return pick(QStringLiteral("stereo"), QStringLiteral("стерео"));
    }
    return num(count) + pick(QStringLiteral(" ch"), QStringLiteral(" кан."));
}

QString loudnessColumn(bool output)
{
    return output ? pick(QStringLiteral("Loudness (output)"), QStringLiteral("Громкость (результат)"))
                  : pick(QStringLiteral("Loudness (source)"), QStringLiteral("Громкость (источник)"));
}

QString waitingForAnalysis()
{
    return pick(QStringLiteral("Waiting"), QStringLiteral("В очереди"));
}

QString peakLimitedStatus()
{
    return pick(QStringLiteral("Peak limited"), QStringLiteral("Ограничен по пиковому уровню"));
}

QString reportFileName()
{
    return pick(QStringLiteral("Sonavel Report.csv"), QStringLiteral("Отчёт Sonavel.csv"));
}

QString decibels(double value, bool withSign)
{
    QString text = decimal(value, 1);
    if (withSign && !text.startsWith(u'-')) {
        text.prepend(u'+');
    }
    return text + pick(QStringLiteral(" dB"), QStringLiteral(" дБ"));
}

QString cancelledCount(qint64 n)
{
    return pick(num(n) + QStringLiteral(" cancelled"), russianCount(n, u"отменён", u"отменено", u"отменено"));
}

namespace {

QString tagQuoted(const QString& fileName, const QString& englishBefore, const QString& englishAfter,
                  const QString& russianBefore, const QString& russianAfter)
{
    return pick(englishBefore + fileName + englishAfter, russianBefore + fileName + russianAfter);
}

QString gainText(double gain)
{
    // Tags carry hundredths of a dB.
    const QString digits = QString::number(std::fabs(gain) < 0.005 ? 0.0 : gain, 'f', 2);
    return (gain >= 0.005 ? QStringLiteral("+") : QString()) + QString(digits).replace(u'-', u'\u2212') +
           pick(QStringLiteral(" dB"), QStringLiteral(" дБ"));
}

} // namespace

QString renderCopiesMode()
{
    return pick(QStringLiteral("Render copies"), QStringLiteral("Создавать копии"));
}

QString writeTagsMode()
{
    return pick(QStringLiteral("Write loudness tags"), QStringLiteral("Записывать теги громкости"));
}

QString writeTagsToFiles(qint64 n)
{
    return pick(QStringLiteral("Write tags to ") + files(n), QStringLiteral("Записать теги в ") + files(n));
}

QString tagModeExplanation(double referenceLUFS)
{
    // In the interface's own decimal mark, as the Level panel writes its target.
    const QString reference = decimal(referenceLUFS, 1);
    return pick(QStringLiteral("Sonavel measures each file and writes ReplayGain 2.0 tags into it (R128 gains in "
                               "Opus), for players and music libraries to apply. The audio stays untouched and no "
                               "copies are made. Reference: ") +
                    reference + QStringLiteral(" LUFS."),
                QStringLiteral("Sonavel измеряет каждый файл и записывает в него теги ReplayGain 2.0 (в Opus — "
                               "усиление R128), которые применяют плееры и медиатеки. Звук остаётся нетронутым, "
                               "копии не создаются. Опорный уровень: ") +
                    reference + QStringLiteral(" LUFS."));
}

QString keepFileDates()
{
    return pick(QStringLiteral("Keep file dates"), QStringLiteral("Сохранять даты файлов"));
}

QString tagConfirmationTitle()
{
    return pick(QStringLiteral("Write loudness tags?"), QStringLiteral("Записать теги громкости?"));
}

QString tagConfirmation()
{
    return pick(QStringLiteral("Sonavel will change the tags of your files. The audio stays untouched."),
                QStringLiteral("Sonavel изменит теги ваших файлов. Звук останется нетронутым."));
}

QString tagConfirmationAccept()
{
    return pick(QStringLiteral("Write Tags"), QStringLiteral("Записать теги"));
}

QString tagsWritten()
{
    return pick(QStringLiteral("Tags written"), QStringLiteral("Теги записаны"));
}

QString tagsUpToDate()
{
    return pick(QStringLiteral("Tags up to date"), QStringLiteral("Теги актуальны"));
}

QString tagsWrittenCount(qint64 n)
{
    return pick(QStringLiteral("Tags written to ") + files(n), QStringLiteral("Теги записаны в ") + files(n));
}

QString trackGainPart(double gain, double peak)
{
    return pick(QStringLiteral("track "), QStringLiteral("трек ")) + gainText(gain) +
           pick(QStringLiteral(", peak "), QStringLiteral(", пик ")) + QString::number(peak, 'f', 6);
}

QString albumGainPart(double gain)
{
    return pick(QStringLiteral("album "), QStringLiteral("альбом ")) + gainText(gain);
}

QString otherLoudnessTagsKept(const QStringList& names)
{
    return pick(QStringLiteral("other loudness tags kept: "), QStringLiteral("прочие теги громкости оставлены: ")) +
           names.join(QStringLiteral(", "));
}

QString tagsFileNotWritable(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D.\nThe file is read-only, or Sonavel doesn\u2019t have permission to change "
                                    "it or its folder. The file is unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"),
                     QStringLiteral("\u00BB.\nФайл только для чтения, или у Sonavel нет прав на него или его папку. "
                                    "Файл не изменён."));
}

QString tagsDiskFull(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D.\nThe disk is full \u2014 free up space and try again. The file is "
                                    "unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"),
                     QStringLiteral("\u00BB.\nДиск заполнен \u2014 освободите место и повторите. Файл не изменён."));
}

QString tagsReadOnlyDisk(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D.\nThe disk is read-only. The file is unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"),
                     QStringLiteral("\u00BB.\nДиск доступен только для чтения. Файл не изменён."));
}

QString tagsUnsupportedFormat(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("\u201C"),
                     QStringLiteral("\u201D has no place for loudness tags.\nTags are written into FLAC, Ogg Vorbis, "
                                    "Opus, MP3, M4A, WavPack, WAV and AIFF files."),
                     QStringLiteral("В \u00AB"),
                     QStringLiteral("\u00BB негде хранить теги громкости.\nТеги записываются в файлы FLAC, Ogg "
                                    "Vorbis, Opus, MP3, M4A, WavPack, WAV и AIFF."));
}

QString tagsWouldChangeAudio(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Did not tag \u201C"),
                     QStringLiteral("\u201D.\nWriting its tags would have changed the audio. The file is "
                                    "unchanged."),
                     QStringLiteral("Теги \u00AB"),
                     QStringLiteral("\u00BB не записаны.\nЗапись тегов изменила бы звук. Файл не изменён."));
}

QString tagsSilentFile(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Did not tag \u201C"),
                     QStringLiteral("\u201D.\nThe file is silent: it has no loudness to tag."),
                     QStringLiteral("Теги \u00AB"),
                     QStringLiteral("\u00BB не записаны.\nФайл беззвучен: у него нет громкости для тегов."));
}

QString tagsNotWritten(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D. The file is unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"), QStringLiteral("\u00BB. Файл не изменён."));
}

QString playTime(double seconds, int decimals)
{
    // The fraction rounds first, so 59.96 s reads 1:00.0 and not 0:60.0.
    qint64 scale = 1;
    for (int digit = 0; digit < decimals; ++digit) {
        scale *= 10;
    }
    const qint64 units = std::llround(std::max(0.0, seconds) * double(scale));
    const qint64 whole = units / scale;
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 % 60;
    QString text = hours > 0
                       ? QString::number(hours) + u':' + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
                       : QString::number(minutes);
    text += u':' + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (decimals > 0) {
        text += u'.' + QStringLiteral("%1").arg(units % scale, decimals, 10, QLatin1Char('0'));
    }
    return text;
}

QString fileEndsEarly(double endsAtSeconds, double promisedSeconds)
{
    // As few digits as tell the two apart: 0:30 of 1:00, 0:00.96 of 0:01.00.
    int decimals = 0;
    while (decimals < 3 && playTime(endsAtSeconds, decimals) == playTime(promisedSeconds, decimals)) {
        ++decimals;
    }
    const QString at = playTime(endsAtSeconds, decimals);
    const QString promised = playTime(promisedSeconds, decimals);
    return pick(QStringLiteral("The file ends at ") + at + QStringLiteral(" of the ") + promised +
                    QStringLiteral(" its header promises"),
                QStringLiteral("Файл обрывается на ") + at + QStringLiteral(" из ") + promised +
                    QStringLiteral(", обещанных его заголовком"));
}

namespace {
QString stretchList(const QList<std::pair<double, double>>& stretches)
{
    QStringList parts;
    for (const auto& [start, end] : stretches) {
        const QString from = playTime(start, 1);
        const QString to = playTime(end, 1);
        parts.append(from == to ? from : from + u'\u2013' + to);
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

QString undecodableStretches(const QList<std::pair<double, double>>& stretches)
{
    if (stretches.isEmpty()) {
        return pick(QStringLiteral("The file is damaged: part of it could not be decoded"),
                    QStringLiteral("Файл повреждён: часть его не удалось декодировать"));
    }
    const QString where = stretchList(stretches);
    return pick(QStringLiteral("The file is damaged: could not decode ") + where,
                QStringLiteral("Файл повреждён: не удалось декодировать ") + where);
}

QString renderedDespiteDamage(const QList<std::pair<double, double>>& stretches)
{
    if (stretches.isEmpty()) {
        return pick(QStringLiteral("Rendered although damaged: part of it could not be decoded"),
                    QStringLiteral("Обработан, хотя повреждён: часть его не удалось декодировать"));
    }
    const QString where = stretchList(stretches);
    return pick(QStringLiteral("Rendered although damaged: could not decode ") + where,
                QStringLiteral("Обработан, хотя повреждён: не удалось декодировать ") + where);
}

QString notSupportedAudioFile()
{
    return pick(QStringLiteral("This is not a supported audio file"),
                QStringLiteral("Это не поддерживаемый аудиофайл"));
}

QString outputChangedDuringRender()
{
    return pick(QStringLiteral("The output was changed by another program during the render"),
                QStringLiteral("Выходной файл был изменён другой программой во время обработки"));
}

QString needsMoreMemory()
{
    return pick(QStringLiteral("The file needs more memory than Sonavel allows"),
                QStringLiteral("Файлу нужно больше памяти, чем позволяет Sonavel"));
}

QString engineUnresponsive(int seconds)
{
    return pick(QStringLiteral("The audio engine did not respond for ") + QString::number(seconds) +
                    QStringLiteral(" s and was stopped"),
                QStringLiteral("Аудиодвижок не отвечал ") + QString::number(seconds) +
                    QStringLiteral(" с и был остановлен"));
}

QString engineEndedBySignal(int signal)
{
    const char* abbreviation = ::sigabbrev_np(signal);
    const QString name = abbreviation ? QStringLiteral(" (SIG") + QLatin1String(abbreviation) + u')' : QString();
    return pick(QStringLiteral("The audio engine ended on signal ") + QString::number(signal) + name,
                QStringLiteral("Аудиодвижок завершился по сигналу ") + QString::number(signal) + name);
}

QString acceptDamaged()
{
    return pick(QStringLiteral("Accept damaged files"), QStringLiteral("Принимать повреждённые файлы"));
}

QString acceptDamagedHint()
{
    return pick(QStringLiteral("A file with undecodable stretches is rendered without them, with a warning, "
                               "instead of failing."),
                QStringLiteral("Файл с недекодируемыми участками обрабатывается без них, с предупреждением, "
                               "а не завершается ошибкой."));
}

QString albumTip()
{
    return pick(QStringLiteral("Gives every track of a folder the album's one gain, so quiet and loud songs keep "
                               "their difference. Use it for albums and other sets heard in order."),
                QStringLiteral("Даёт всем трекам папки одно усиление альбома, и тихие и громкие песни сохраняют "
                               "разницу. Для альбомов и других подборок, которые слушают подряд."));
}

QString dualMonoTip()
{
    return pick(QStringLiteral("Measures a mono file as heard on two speakers, 3 dB louder than on one. Use it when "
                               "mono files will play in stereo, as most speech and podcasts do."),
                QStringLiteral("Измеряет моно-файл так, как он звучит на двух колонках, на 3 дБ громче, чем на "
                               "одной. Для моно-файлов, которые будут звучать в стерео, как обычно речь и подкасты."));
}

QString limitPeaksTip()
{
    return pick(QStringLiteral("Lets a limiter take the loudest peaks down, so quiet files with sharp peaks still "
                               "reach the target. Use it for speech and dynamic music; leave it off for mastered "
                               "music."),
                QStringLiteral("Лимитер снимает самые громкие пики, и тихие файлы с резкими пиками всё же достигают "
                               "цели. Для речи и динамичной музыки; для готового мастера не нужен."));
}

QString skipUpToDateTip()
{
    return pick(QStringLiteral("Leaves out files whose output in this folder was made from the same source with "
                               "the same settings. Use it to rerun a large batch after adding a few files."),
                QStringLiteral("Пропускает файлы, результат которых в этой папке уже сделан из того же источника с "
                               "теми же настройками. Для повторного запуска большой пачки после добавления файлов."));
}

} // namespace L
