#include "report/QCReport.h"

#include "model/DeliveryCheck.h"
#include "plot/LoudnessPlot.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "text/NumberText.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Printed on white, the page keeps the window's dark pictures as instrument panels.
const QString style = uR"(
body{font-family:sans-serif;color:#1b1b1b;background:#fff;margin:24px auto;max-width:1000px;font-size:14px}
h1{font-size:22px;margin:0 0 4px}
.meta{color:#666;font-size:12px;margin-bottom:16px}
.spec{border:1px solid #ddd;border-radius:6px;padding:10px 14px;margin-bottom:14px}
.spec .rules{color:#444}
.batch{font-size:18px;font-weight:bold;padding:10px 14px;border-radius:6px;margin-bottom:18px}
.batch.pass{background:#e5f3e8;color:#1d6b31}
.batch.fail{background:#fbe7e7;color:#9b1c1c}
table{border-collapse:collapse;width:100%}
th{text-align:left;font-size:12px;color:#555;border-bottom:2px solid #ccc;padding:6px}
td{padding:6px;border-top:1px solid #e4e4e4;vertical-align:top}
td.num{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
td.fail{background:#fbe7e7;color:#9b1c1c;font-weight:bold}
tbody.file{break-inside:avoid;page-break-inside:avoid}
tbody.file tr.picture td{border-top:none;padding-bottom:14px}
tbody.file img{width:100%;max-width:720px;height:auto;display:block}
.verdict.pass{color:#1d6b31;font-weight:bold}
.verdict.fail{color:#9b1c1c;font-weight:bold}
.why{font-size:12px;color:#9b1c1c;font-weight:normal}
@media print{body{margin:0;max-width:none;font-size:11px}.batch,.spec{border:1px solid #999}
td.fail,.batch.pass,.batch.fail{-webkit-print-color-adjust:exact;print-color-adjust:exact}
tbody.file img{max-width:16cm}thead{display:table-header-group}}
)"_s;

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString cell(const std::optional<double>& value, const QString& unit, bool failed)
{
    const QString text =
        value && std::isfinite(*value) ? NumberText::oneDecimal(*value, false) + u' ' + unit : u"\u2014"_s;
    return (failed ? u"<td class=\"num fail\">"_s : u"<td class=\"num\">"_s) + escaped(text) + u"</td>"_s;
}

std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// What the row shows: the output's measurement after a verified render, else the source's.
struct Values {
    std::optional<double> integrated;
    std::optional<double> truePeak;
    std::optional<double> range;
    std::optional<double> momentaryMax;
    std::optional<double> shortTermMax;
};

Values valuesOf(const AudioFileItem& item)
{
    Values values;
    if (item.result && item.result->measuredLUFS) {
        const ProcessingResult& result = *item.result;
        values.integrated = result.measuredLUFS;
        values.truePeak = result.measuredTruePeak;
        values.range = result.loudnessRange;
        values.momentaryMax = result.measuredMomentaryMax;
        values.shortTermMax = result.measuredShortTermMax;
    } else if (item.measurement) {
        const LoudnessMeasurement& m = *item.measurement;
        values.integrated = finite(m.inputI);
        values.truePeak = finite(m.inputTP);
        values.range = finite(m.inputLRA);
        values.momentaryMax = finite(m.momentaryMax);
        values.shortTermMax = finite(m.shortTermMax);
    }
    return values;
}

bool failedOn(const std::optional<DeliveryVerdict>& verdict, DeliveryMeasure measure)
{
    if (!verdict) {
        return false;
    }
    for (const DeliveryFailure& failure : verdict->failures) {
        if (failure.measure == measure) {
            return true;
        }
    }
    return false;
}

QString pictureOf(const AudioFileItem& item, double target, double ceiling)
{
    const auto data = LoudnessPlotData::forItem(item, target, ceiling);
    if (!data) {
        return {};
    }
    // Twice the pixels, so the picture stays sharp when printed.
    const QImage image = LoudnessPlot(*data).image(QSize(720, 240), 2);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"<img alt=\""_s + escaped(item.fileName()) + u"\" src=\"data:image/png;base64,"_s +
           QString::fromLatin1(png.toBase64()) + u"\"/>"_s;
}

} // namespace

QCReport::QCReport(std::optional<DeliverySpec> spec, double target, double ceiling)
    : m_spec(std::move(spec))
    , m_target(target)
    , m_ceiling(ceiling)
{
}

QList<QCReport::Row> QCReport::rowsAfterRun(const QList<AudioFileItem>& items)
{
    QList<Row> rows;
    for (const AudioFileItem& item : items) {
        rows.append(Row{item, item.result ? item.result->delivery : std::nullopt});
    }
    return rows;
}

QString QCReport::html(const QList<Row>& rows, const QString& version, const QDateTime& when) const
{
    const bool russian = LanguageManager::pick(u"en"_s, u"ru"_s) == u"ru"_s;
    QString page = u"<!DOCTYPE html>\n<html lang=\""_s + (russian ? u"ru"_s : u"en"_s) +
                   u"\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>"_s + escaped(L::qcReportTitle()) +
                   u"</title>\n<style>"_s + style + u"</style>\n</head>\n<body>\n"_s;
    page += u"<h1>"_s + escaped(L::qcReportTitle()) + u"</h1>\n"_s;
    const QString date = when.toString(u"yyyy-MM-dd HH:mm"_s);
    page += u"<div class=\"meta\" id=\"generated\">"_s + escaped(L::qcGenerated(version, date)) + u"</div>\n"_s;

    if (m_spec) {
        page += u"<div class=\"spec\" id=\"spec\"><strong>"_s + escaped(L::qcSpec()) + u": "_s + escaped(m_spec->name) +
                u"</strong><div class=\"rules\">"_s + escaped(DeliveryCheck::ruleTexts(*m_spec).join(u", "_s)) +
                u"</div>"_s;
        if (!m_spec->source.isEmpty()) {
            page += u"<div class=\"source\">"_s + escaped(L::qcSourceDocument()) + u": "_s + escaped(m_spec->source) +
                    u"</div>"_s;
        }
        page += u"</div>\n"_s;
        qint64 meeting = 0;
        for (const Row& row : rows) {
            if (row.verdict && row.verdict->pass()) {
                ++meeting;
            }
        }
        const bool all = meeting == rows.size();
        page += u"<div class=\"batch "_s + (all ? u"pass"_s : u"fail"_s) + u"\" id=\"batch-verdict\">"_s +
                escaped(L::meetSpec(meeting, rows.size(), m_spec->name)) + u"</div>\n"_s;
    } else {
        page += u"<div class=\"spec\" id=\"spec\">"_s + escaped(L::qcNoSpec()) + u"</div>\n"_s;
    }

    page += u"<table>\n<thead><tr><th>"_s + escaped(L::qcFile()) + u"</th><th>"_s + escaped(L::measuredLoudness()) +
            u"</th><th>"_s + escaped(L::measuredTruePeak()) + u"</th><th>"_s + escaped(L::measuredLoudnessRange()) +
            u"</th><th>"_s + escaped(L::maxMomentary()) + u"</th><th>"_s + escaped(L::maxShortTerm()) + u"</th><th>"_s +
            escaped(L::qcVerdict()) + u"</th></tr></thead>\n"_s;
    for (const Row& row : rows) {
        const Values values = valuesOf(row.item);
        const auto& verdict = row.verdict;
        page += u"<tbody class=\"file\">\n<tr class=\"values\"><td class=\"name\">"_s + escaped(row.item.fileName()) +
                u"</td>"_s;
        page += cell(values.integrated, u"LUFS"_s, failedOn(verdict, DeliveryMeasure::integrated));
        page += cell(values.truePeak, u"dBTP"_s, failedOn(verdict, DeliveryMeasure::truePeak));
        page += cell(values.range, u"LU"_s, failedOn(verdict, DeliveryMeasure::loudnessRange));
        page += cell(values.momentaryMax, u"LUFS"_s, failedOn(verdict, DeliveryMeasure::momentaryMax));
        page += cell(values.shortTermMax, u"LUFS"_s, failedOn(verdict, DeliveryMeasure::shortTermMax));
        if (verdict && m_spec) {
            page += u"<td class=\"verdict "_s + (verdict->pass() ? u"pass\">"_s : u"fail\">"_s) +
                    escaped(verdict->pass() ? L::qcPass() : L::qcFail());
            if (!verdict->pass()) {
                page +=
                    u"<div class=\"why\">"_s + escaped(DeliveryCheck::failuresText(*m_spec, *verdict)) + u"</div>"_s;
            }
            page += u"</td>"_s;
        } else if (!row.item.measurement) {
            page += u"<td class=\"verdict fail\">"_s + escaped(L::qcNotMeasured()) + u"</td>"_s;
        } else {
            page += u"<td class=\"verdict\">\u2014</td>"_s;
        }
        page += u"</tr>\n"_s;
        const QString picture = pictureOf(row.item, m_target, m_ceiling);
        if (!picture.isEmpty()) {
            page += u"<tr class=\"picture\"><td colspan=\"7\">"_s + picture + u"</td></tr>\n"_s;
        }
        page += u"</tbody>\n"_s;
    }
    page += u"</table>\n</body>\n</html>\n"_s;
    return page;
}
