#include "text/L.h"
#include "text/TextForms.h"

#include <QStringList>

using namespace TextForms;

// Texts of the queue: importing files, the list's columns and a file's details.
namespace L {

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

QString individualFiles()
{
    return pick(QStringLiteral("Individual files"), QStringLiteral("Отдельные файлы"));
}

QString analyzeLoudness()
{
    return pick(QStringLiteral("Analyze Loudness"), QStringLiteral("Анализ громкости"));
}

QString filesReady(qint64 n)
{
    return pick(files(n) + QStringLiteral(" ready"), russianCount(n, u"файл готов", u"файла готово", u"файлов готово"));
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

QString noFilesInQueue()
{
    return pick(QStringLiteral("No files in queue"), QStringLiteral("Очередь пуста"));
}

QString removeFromQueue()
{
    return pick(QStringLiteral("Remove from queue"), QStringLiteral("Убрать из очереди"));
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

} // namespace L
