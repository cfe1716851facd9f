#include "text/L.h"
#include "text/NumberText.h"
#include "text/TextForms.h"

#include <QStringList>

using namespace TextForms;

// Delivery targets, their files and the QC report.
namespace L {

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

QString reportFileName()
{
    return pick(QStringLiteral("Sonavel Report.csv"), QStringLiteral("Отчёт Sonavel.csv"));
}

} // namespace L
