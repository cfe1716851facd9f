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

// Quotes a field only when a comma, quote or line break would otherwise split the cell or the row:
// 5" mix, live becomes "5"" mix, live", while a plain name passes unchanged.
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

// A spreadsheet runs a cell that starts with one of these as a formula: a name is shown as text instead.
QString nameCell(const QString& name)
{
    // Applied to the raw name, before quoting: =A,B becomes '=A,B here and "'=A,B" once row() has
    // run. An empty name has no first character to test and stays empty.
    static const QString formulaStarts = QStringLiteral("=+-@");
    return !name.isEmpty() && formulaStarts.contains(name.front()) ? u'\'' + name : name;
}

// Expects raw cells: one already escaped would have its quotes doubled a second time. The line end
// is left to the caller.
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
    // Fixed notation keeps trailing zeros and ignores the locale, so -4.2 gives -4.20 with a
    // point, never a decimal comma.
    return value && std::isfinite(*value) ? QString::number(*value, 'f', 2) : QString();
}

// Empty when the batch had no delivery target or the output was not checked.
QString meetsSpec(const ProcessingResult& result)
{
    if (!result.delivery) {
        return {};
    }
    return result.delivery->pass() ? QStringLiteral("yes") : QStringLiteral("no");
}

// Each result, or for a video each of its tracks as a result of its own with the track's number.
QList<std::pair<ProcessingResult, int>> rowsOf(const QList<ProcessingResult>& results)
{
    QList<std::pair<ProcessingResult, int>> rows;
    for (const ProcessingResult& result : results) {
        if (result.tracks.isEmpty()) {
            rows.append({result, 0});
            continue;
        }
        for (const TrackResult& track : result.tracks) {
            ProcessingResult trackRow = result;
            trackRow.originalLUFS = track.originalLUFS;
            trackRow.finalLUFS = track.finalLUFS;
            trackRow.measuredLUFS = track.finalLUFS;
            trackRow.appliedGain = track.appliedGain;
            trackRow.truePeak = track.truePeak;
            trackRow.measuredTruePeak = track.truePeak;
            trackRow.sourceTruePeak = track.sourceTruePeak;
            trackRow.loudnessRange = track.loudnessRange;
            trackRow.limiterReduction = track.limiterReduction;
            // A track written to an audio file of its own names that file.
            if (!track.outputFileName.isEmpty()) {
                trackRow.outputFileName = track.outputFileName;
            }
            // The file's loudest moments and plan are its first track's.
            if (track.number != result.tracks.first().number) {
                trackRow.sourceMomentaryMax.reset();
                trackRow.sourceShortTermMax.reset();
                trackRow.plannedLUFS.reset();
            }
            rows.append({trackRow, track.number});
        }
    }
    return rows;
}

} // namespace

QString CSVReportService::makeCSV(const QList<ProcessingResult>& results) const
{
    const QString lineEnd = QStringLiteral("\r\n");
    // Tag mode's rows say what the files' tags now carry.
    const bool tagged =
        std::any_of(results.cbegin(), results.cend(), [](const ProcessingResult& r) { return r.tags.has_value(); });
    QStringList header{QStringLiteral("Source file"),
                       QStringLiteral("Output file"),
                       QStringLiteral("Original LUFS"),
                       QStringLiteral("Final LUFS"),
                       QStringLiteral("Applied gain"),
                       QStringLiteral("True peak"),
                       QStringLiteral("Status"),
                       QStringLiteral("Source true peak"),
                       QStringLiteral("Loudness range"),
                       QStringLiteral("Measured LUFS"),
                       QStringLiteral("Measured true peak"),
                       QStringLiteral("Album"),
                       QStringLiteral("Limiter reduction"),
                       QStringLiteral("Max momentary"),
                       QStringLiteral("Max short-term"),
                       QStringLiteral("Meets spec"),
                       QStringLiteral("Planned LUFS")};
    if (tagged) {
        header << QStringLiteral("Track gain") << QStringLiteral("Album gain");
    }
    // A video file has a row per audio track, its number in the last column; audio files leave it empty.
    const bool hasTracks =
        std::any_of(results.cbegin(), results.cend(), [](const ProcessingResult& r) { return !r.tracks.isEmpty(); });
    if (hasTracks) {
        header << QStringLiteral("Track");
    }
    QString text = row(header) + lineEnd;
    for (const auto& [result, trackNumber] : rowsOf(results)) {
        QStringList fields{nameCell(result.sourceFileName),
                           nameCell(result.outputFileName),
                           number(result.originalLUFS, false),
                           number(result.finalLUFS, false),
                           number(result.appliedGain, true),
                           number(result.truePeak, false),
                           ProcessingOutcomes::rawValue(result.outcome),
                           number(result.sourceTruePeak, false),
                           number(result.loudnessRange, false),
                           number(result.measuredLUFS, false),
                           number(result.measuredTruePeak, false),
                           nameCell(result.album.value_or(QString())),
                           number(result.limiterReduction, false),
                           number(result.sourceMomentaryMax, false),
                           number(result.sourceShortTermMax, false),
                           meetsSpec(result),
                           number(result.plannedLUFS, false)};
        if (tagged) {
            fields << tagGain(result.tags ? std::optional(result.tags->trackGain) : std::nullopt)
                   << tagGain(result.tags ? result.tags->albumGain : std::nullopt);
        }
        if (hasTracks) {
            fields << (trackNumber > 0 ? QString::number(trackNumber) : QString());
        }
        text += row(fields) + lineEnd;
    }
    return text;
}
