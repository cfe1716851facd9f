#include "files/CSVReportService.h"

#include "text/NumberText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Absent and non-finite values give an empty cell.
QString number(const std::optional<double>& value, bool withSign)
{
    if (!value || !std::isfinite(*value)) {
        return {};
    }
    return NumberText::oneDecimal(*value, withSign);
}

QString escaped(const QString& field)
{
    const bool needsQuotes = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                             field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!needsQuotes) {
        return field;
    }
    QString inner = field;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString row(const QStringList& fields)
{
    QStringList cells;
    cells.reserve(fields.size());
    for (const QString& field : fields) {
        cells.append(escaped(field));
    }
    return cells.join(QLatin1Char(','));
}

// Hundredths, as the tag carries them.
QString tagGain(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? QString::number(*value, 'f', 2) : QString();
}

} // namespace

QString CSVReportService::makeCSV(const QList<ProcessingResult>& results) const
{
    const QString lineEnd = QStringLiteral("\r\n");
    // Tag mode's rows say what the files' tags now carry.
    const bool tagged =
        std::any_of(results.cbegin(), results.cend(), [](const ProcessingResult& r) { return r.tags.has_value(); });
    QStringList header{
        QStringLiteral("Source file"),      QStringLiteral("Output file"),        QStringLiteral("Original LUFS"),
        QStringLiteral("Final LUFS"),       QStringLiteral("Applied gain"),       QStringLiteral("True peak"),
        QStringLiteral("Status"),           QStringLiteral("Source true peak"),   QStringLiteral("Loudness range"),
        QStringLiteral("Measured LUFS"),    QStringLiteral("Measured true peak"), QStringLiteral("Album"),
        QStringLiteral("Limiter reduction")};
    if (tagged) {
        header << QStringLiteral("Track gain") << QStringLiteral("Album gain");
    }
    QString text = row(header) + lineEnd;
    for (const ProcessingResult& result : results) {
        QStringList fields{result.sourceFileName,
                           result.outputFileName,
                           number(result.originalLUFS, false),
                           number(result.finalLUFS, false),
                           number(result.appliedGain, true),
                           number(result.truePeak, false),
                           ProcessingOutcomes::rawValue(result.outcome),
                           number(result.sourceTruePeak, false),
                           number(result.loudnessRange, false),
                           number(result.measuredLUFS, false),
                           number(result.measuredTruePeak, false),
                           result.album.value_or(QString()),
                           number(result.limiterReduction, false)};
        if (tagged) {
            fields << tagGain(result.tags ? std::optional(result.tags->trackGain) : std::nullopt)
                   << tagGain(result.tags ? result.tags->albumGain : std::nullopt);
        }
        text += row(fields) + lineEnd;
    }
    return text;
}
