#include "plot/LoudnessPlot.h"

#include "text/L.h"
#include "text/LanguageManager.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal legendHeight = 20;
constexpr qreal axisWidth = 36;
constexpr qreal timeAxisHeight = 18;
constexpr qreal rightMargin = 12;
constexpr double gridStep = 6;

QColor faded(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QFont plotFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

QString lufsText(double value)
{
    return std::isfinite(value) ? L::decimal(value, 1) : u"\u2014"_s;
}

} // namespace

LoudnessPlot::LoudnessPlot(LoudnessPlotData data, LoudnessPlotColours colours)
    : m_data(std::move(data))
    , m_colours(colours)
    , m_scale(scale())
{
}

LoudnessPlot::Scale LoudnessPlot::scale() const
{
    double high = std::max(m_data.ceiling, m_data.target);
    double low = m_data.target;
    const double gain = m_data.appliedGain.value_or(0);
    const auto take = [&](double value) {
        if (std::isfinite(value)) {
            high = std::max(high, value);
            low = std::min(low, value);
        }
    };
    for (std::size_t k = 0; k < m_data.source.maxShortTerm.size(); ++k) {
        take(m_data.source.maxShortTerm[k]);
        take(m_data.source.minShortTerm[k]);
        if (m_data.appliedGain) {
            take(m_data.source.maxShortTerm[k] + gain);
        }
    }
    take(m_data.truePeak);
    take(m_data.source.rangeLow);
    if (m_data.outputTruePeak) {
        take(*m_data.outputTruePeak);
    }
    double top = std::ceil((high + 1) / gridStep) * gridStep;
    double bottom = std::floor((low - 1) / gridStep) * gridStep;
    // Silence and fades would squash everything else: keep ten grid steps at most.
    bottom = std::clamp(bottom, top - 10 * gridStep, top - 3 * gridStep);
    return {top, bottom};
}

QRectF LoudnessPlot::plotArea(const QRectF& bounds) const
{
    return bounds.adjusted(axisWidth, legendHeight, -rightMargin, -timeAxisHeight);
}

qreal LoudnessPlot::yFor(const QRectF& area, double lufs) const
{
    const double clamped = std::isfinite(lufs) ? std::clamp(lufs, m_scale.bottom, m_scale.top) : m_scale.bottom;
    return area.top() + (m_scale.top - clamped) / (m_scale.top - m_scale.bottom) * area.height();
}

std::optional<std::size_t> LoudnessPlot::bucketAt(const QRectF& bounds, qreal x) const
{
    const QRectF area = plotArea(bounds);
    const std::size_t count = m_data.source.maxShortTerm.size();
    if (count == 0 || x < area.left() || x > area.right()) {
        return std::nullopt;
    }
    const double seconds = (x - area.left()) / area.width() * std::max<double>(m_data.source.seconds, 1);
    return std::min(count - 1, static_cast<std::size_t>(seconds / m_data.source.secondsPerBucket));
}

QString LoudnessPlot::timeText(double seconds)
{
    const int whole = static_cast<int>(std::lround(std::max(0.0, seconds)));
    if (whole >= 3600) {
        return QString::asprintf("%d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return QString::asprintf("%d:%02d", whole / 60, whole % 60);
}

QString LoudnessPlot::hoverText(const QRectF& bounds, qreal x) const
{
    const auto bucket = bucketAt(bounds, x);
    if (!bucket) {
        return {};
    }
    const LoudnessCurve& curve = m_data.source;
    const double start = double(*bucket) * curve.secondsPerBucket;
    const double end = std::min<double>(start + curve.secondsPerBucket, curve.seconds);
    const QString when = curve.secondsPerBucket == 1 ? timeText(end) : timeText(start) + u"\u2013"_s + timeText(end);
    const float low = curve.minShortTerm[*bucket];
    const float high = curve.maxShortTerm[*bucket];
    const auto span = [&](double shift) {
        return low == high || !std::isfinite(low) ? lufsText(high + shift)
                                                  : lufsText(low + shift) + u"\u2026"_s + lufsText(high + shift);
    };
    QString text = when + u"  "_s + span(0) + u" LUFS"_s;
    if (m_data.appliedGain) {
        text += LanguageManager::pick(u", output "_s, u", результат "_s) + span(*m_data.appliedGain) + u" LUFS"_s;
    }
    return text;
}

void LoudnessPlot::paint(QPainter& painter, const QRectF& bounds, std::optional<qreal> hoverX) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_colours.frame, 1));
    painter.setBrush(m_colours.background);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QRectF area = plotArea(bounds);
    const LoudnessCurve& curve = m_data.source;
    const double duration = std::max<double>(curve.seconds, 1);
    const auto xFor = [&](double seconds) { return area.left() + seconds / duration * area.width(); };

    // Grid and loudness labels.
    painter.setFont(plotFont(10));
    for (double level = m_scale.top; level >= m_scale.bottom - 0.01; level -= gridStep) {
        const qreal y = yFor(area, level);
        painter.setPen(QPen(faded(m_colours.frame, 0.9), 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        if (level < m_scale.bottom + gridStep / 2) {
            continue; // the time labels' corner
        }
        painter.setPen(m_colours.muted);
        painter.drawText(QRectF(bounds.left(), y - 7, axisWidth - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(level, 'f', 0));
    }
    // Time labels: a round step that gives at most about six of them.
    static constexpr std::array steps{1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    const double wanted = duration / std::max(1.0, area.width() / 80);
    const int step = *std::find_if(steps.begin(), steps.end() - 1, [&](int s) { return s >= wanted; });
    for (int t = 0; t <= int(curve.seconds); t += step) {
        const qreal x = xFor(t);
        painter.setPen(QPen(faded(m_colours.frame, 0.9), 1));
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
        painter.setPen(m_colours.muted);
        // The first and last labels stay inside the picture.
        Qt::Alignment alignment = Qt::AlignHCenter;
        QRectF label(x - 30, area.bottom() + 3, 60, timeAxisHeight - 3);
        if (t == 0) {
            alignment = Qt::AlignLeft;
            label.moveLeft(x);
        } else if (x + 20 > bounds.right()) {
            alignment = Qt::AlignRight;
            label.moveRight(bounds.right() - 4);
        }
        painter.drawText(label, alignment | Qt::AlignTop, timeText(t));
    }

    painter.setClipRect(area.adjusted(0, -1, 0, 1));
    // The loudness range band.
    if (std::isfinite(curve.rangeLow) && std::isfinite(curve.rangeHigh)) {
        const QRectF band(QPointF(area.left(), yFor(area, curve.rangeHigh)),
                          QPointF(area.right(), yFor(area, curve.rangeLow)));
        painter.fillRect(band, faded(m_colours.source, 0.13));
    }

    const std::size_t count = curve.maxShortTerm.size();
    const auto curvePaths = [&](double shift, QPainterPath& band, QPainterPath& line) {
        for (std::size_t k = 0; k < count; ++k) {
            const double start = double(k) * curve.secondsPerBucket;
            const double end = std::min<double>(start + curve.secondsPerBucket, duration);
            const QPointF high(xFor((start + end) / 2), yFor(area, curve.maxShortTerm[k] + shift));
            if (k == 0) {
                band.moveTo(xFor(start), high.y());
                line.moveTo(xFor(start), high.y());
            }
            band.lineTo(high);
            line.lineTo(high);
            if (k + 1 == count) {
                band.lineTo(xFor(end), high.y());
                line.lineTo(xFor(end), high.y());
            }
        }
        for (std::size_t k = count; k-- > 0;) {
            const double start = double(k) * curve.secondsPerBucket;
            const double end = std::min<double>(start + curve.secondsPerBucket, duration);
            const qreal y = yFor(area, curve.minShortTerm[k] + shift);
            if (k + 1 == count) {
                band.lineTo(xFor(end), y);
            }
            band.lineTo(xFor((start + end) / 2), y);
            if (k == 0) {
                band.lineTo(xFor(start), y);
            }
        }
        band.closeSubpath();
    };
    if (count > 0) {
        QPainterPath band;
        QPainterPath line;
        curvePaths(0, band, line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(m_colours.source, m_data.appliedGain ? 0.22 : 0.35));
        painter.drawPath(band);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(faded(m_colours.source, m_data.appliedGain ? 0.6 : 1.0), 1.2));
        painter.drawPath(line);
        if (m_data.appliedGain) {
            QPainterPath outputBand;
            QPainterPath outputLine;
            curvePaths(*m_data.appliedGain, outputBand, outputLine);
            painter.setPen(Qt::NoPen);
            painter.setBrush(faded(m_colours.output, 0.18));
            painter.drawPath(outputBand);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(m_colours.output, 1.4));
            painter.drawPath(outputLine);
        }
    }

    const auto horizontal = [&](double level, const QPen& pen) {
        if (std::isfinite(level)) {
            painter.setPen(pen);
            painter.drawLine(QPointF(area.left(), yFor(area, level)), QPointF(area.right(), yFor(area, level)));
        }
    };
    horizontal(m_data.ceiling, QPen(m_colours.ceiling, 1, Qt::DashLine));
    horizontal(m_data.target, QPen(m_colours.output, 1.2, Qt::DashLine));
    horizontal(m_data.integrated, QPen(m_colours.text, 1, Qt::DotLine));

    // True peaks as marks at the right edge: the source's, and the output's after a render.
    const auto peakMark = [&](double peak, const QColor& colour) {
        if (!std::isfinite(peak)) {
            return;
        }
        const qreal y = yFor(area, peak);
        const qreal x = area.right();
        QPainterPath mark;
        mark.moveTo(x, y);
        mark.lineTo(x - 8, y - 5);
        mark.lineTo(x - 8, y + 5);
        mark.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(peak > m_data.ceiling + 0.05 ? m_colours.ceiling : colour);
        painter.drawPath(mark);
    };
    peakMark(m_data.truePeak, m_colours.source);
    if (m_data.outputTruePeak) {
        peakMark(*m_data.outputTruePeak, m_colours.output);
    }
    painter.setClipping(false);

    // An output whose measurement is not where the shifted curve puts it is said so.
    if (m_data.outputDisagrees()) {
        painter.setFont(plotFont(11));
        painter.setPen(m_colours.warning);
        const QString text = LanguageManager::pick(u"Output measured %1 LUFS, the curve says %2"_s,
                                                   u"Результат измерен: %1 LUFS, по кривой %2"_s)
                                 .arg(lufsText(*m_data.outputLUFS), lufsText(*m_data.expectedOutputLUFS()));
        painter.drawText(area.adjusted(6, 4, -14, 0), Qt::AlignLeft | Qt::AlignTop, text);
    }

    // The legend, each entry with its own colour; without its numbers when the full one is too wide.
    struct Entry {
        QString full;
        QString brief;
        QColor colour;
        Qt::PenStyle style;
    };
    std::vector<Entry> entries;
    const QString source = LanguageManager::pick(u"Source"_s, u"Источник"_s);
    entries.push_back({source, source, m_colours.source, Qt::SolidLine});
    if (m_data.appliedGain) {
        const QString output = LanguageManager::pick(u"Output"_s, u"Результат"_s);
        entries.push_back({output, output, m_colours.output, Qt::SolidLine});
    }
    if (std::isfinite(curve.rangeLow) && std::isfinite(curve.rangeHigh)) {
        const QString range = LanguageManager::pick(u"Range"_s, u"Диапазон"_s);
        entries.push_back({range, range, faded(m_colours.source, 0.3), Qt::NoPen});
    }
    const QString target = LanguageManager::pick(u"Target"_s, u"Цель"_s);
    entries.push_back({target + u' ' + lufsText(m_data.target), target, m_colours.output, Qt::DashLine});
    const QString integrated = LanguageManager::pick(u"Integrated"_s, u"Интегр."_s);
    entries.push_back({integrated + u' ' + lufsText(m_data.integrated), integrated, m_colours.text, Qt::DotLine});
    const QString ceiling = LanguageManager::pick(u"Ceiling"_s, u"Потолок"_s);
    entries.push_back(
        {ceiling + u' ' + lufsText(m_data.ceiling) + u" dBTP"_s, ceiling, m_colours.ceiling, Qt::DashLine});

    painter.setFont(plotFont(10));
    const QFontMetricsF metrics(painter.font());
    qreal fullWidth = 0;
    for (const Entry& entry : entries) {
        fullWidth += 28 + metrics.horizontalAdvance(entry.full);
    }
    const bool brief = fullWidth > area.width();
    qreal x = area.left();
    const qreal legendY = bounds.top() + legendHeight / 2 + 1;
    for (const Entry& entry : entries) {
        if (entry.style == Qt::NoPen) {
            painter.fillRect(QRectF(x, legendY - 4, 12, 8), entry.colour);
        } else {
            painter.setPen(QPen(entry.colour, entry.style == Qt::SolidLine ? 3 : 1.4, entry.style));
            painter.drawLine(QPointF(x, legendY), QPointF(x + 12, legendY));
        }
        const QString& text = brief ? entry.brief : entry.full;
        painter.setPen(m_colours.muted);
        const qreal width = metrics.horizontalAdvance(text);
        painter.drawText(QRectF(x + 16, bounds.top(), width + 2, legendHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += 28 + width;
    }

    if (hoverX) {
        if (const auto bucket = bucketAt(bounds, *hoverX)) {
            painter.setPen(QPen(faded(m_colours.text, 0.5), 1));
            painter.drawLine(QPointF(*hoverX, area.top()), QPointF(*hoverX, area.bottom()));
            const QString text = hoverText(bounds, *hoverX);
            painter.setFont(plotFont(11));
            const QFontMetricsF hoverMetrics(painter.font());
            const qreal width = hoverMetrics.horizontalAdvance(text) + 12;
            const qreal left = std::clamp(*hoverX + 8, area.left(), area.right() - width);
            const QRectF label(left, area.bottom() - 24, width, 20);
            painter.setPen(QPen(m_colours.frame, 1));
            painter.setBrush(faded(m_colours.background, 0.92));
            painter.drawRoundedRect(label, 4, 4);
            painter.setPen(m_colours.text);
            painter.drawText(label, Qt::AlignCenter, text);
            painter.setBrush(m_colours.source);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(*hoverX, yFor(area, curve.maxShortTerm[*bucket])), 2.5, 2.5);
        }
    }
    painter.restore();
}

QImage LoudnessPlot::image(QSize size, qreal devicePixelRatio) const
{
    QImage picture(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return picture;
}

bool LoudnessPlot::savePNG(const QString& path, QSize size) const
{
    return image(size).save(path, "PNG");
}

bool LoudnessPlot::createPNG(const QString& path, QSize size) const
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        ::unlink(name.constData());
        return false;
    }
    const bool saved = image(size).save(&file, "PNG") && file.flush();
    file.close();
    if (!saved) {
        ::unlink(name.constData());
    }
    return saved;
}
