#include "text/L.h"
#include "text/TextForms.h"

using namespace TextForms;

// Texts of a run: its progress, its completion summary and what it could not do.
namespace L {

QString processingComplete()
{
    return pick(QStringLiteral("Processing Complete"), QStringLiteral("Обработка завершена"));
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

QString revealOutputFolder()
{
    return pick(QStringLiteral("Reveal Output Folder"), QStringLiteral("Открыть папку вывода"));
}

QString processNewFiles()
{
    return pick(QStringLiteral("Process New Files"), QStringLiteral("Обработать новые файлы"));
}

QString processFiles(qint64 n)
{
    return pick(QStringLiteral("Process ") + num(n) + u' ' +
                    englishPlural(n, QStringLiteral("File"), QStringLiteral("Files")),
                QStringLiteral("Обработать ") + files(n));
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

QString processSelected(qint64 n)
{
    return pick(QStringLiteral("Process Selected ("), QStringLiteral("Обработать выбранные (")) + num(n) + u')';
}

QString ofFiles(qint64 done, qint64 total)
{
    return pick(num(done) + QStringLiteral(" of ") + num(total) + QStringLiteral(" files"),
                num(done) + QStringLiteral(" из ") + num(total));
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

QString reportNotSaved(const QString& reason)
{
    return pick(QStringLiteral("Could not save the report: "), QStringLiteral("Не удалось сохранить отчёт: ")) + reason;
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

QString cancelledCount(qint64 n)
{
    return pick(num(n) + QStringLiteral(" cancelled"), russianCount(n, u"отменён", u"отменено", u"отменено"));
}

} // namespace L
