#include "BatchOverviewView.h"

#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal dotRadius = 5;
constexpr qreal legendHeight = 22;
constexpr qreal leftAxis = 40;
constexpr qreal bottomAxis = 34;
constexpr qreal rightMargin = 14;

QColor colourFor(BatchOverviewView::Mark mark)
{
    switch (mark) {
    case BatchOverviewView::Mark::measured:
        return SVTheme::info();
    case BatchOverviewView::Mark::reached:
        return SVTheme::success();
    case BatchOverviewView::Mark::peakLimited:
        return SVTheme::warning();
    case BatchOverviewView::Mark::failed:
        return SVTheme::error();
    }
    return SVTheme::info();
}

void drawMark(QPainter& painter, const QPointF& centre, BatchOverviewView::Mark mark, bool hovered)
{
    const QColor colour = colourFor(mark);
    if (mark == BatchOverviewView::Mark::failed) {
        painter.setPen(QPen(colour, hovered ? 2.6 : 2));
        const qreal arm = dotRadius - 0.5;
        painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
        return;
    }
    painter.setPen(hovered ? QPen(SVTheme::text(), 1.5) : QPen(SVTheme::bg(), 1));
    painter.setBrush(colour);
    if (mark == BatchOverviewView::Mark::peakLimited) {
        // A diamond, so the mark does not rest on its colour alone.
        QPainterPath diamond;
        const qreal r = dotRadius + 1;
        diamond.moveTo(centre + QPointF(0, -r));
        diamond.lineTo(centre + QPointF(r, 0));
        diamond.lineTo(centre + QPointF(0, r));
        diamond.lineTo(centre + QPointF(-r, 0));
        diamond.closeSubpath();
        painter.drawPath(diamond);
    } else {
        painter.drawEllipse(centre, dotRadius, dotRadius);
    }
}
} // namespace

BatchOverviewView::BatchOverviewView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"batchOverviewView"_s);
    setMouseTracking(true);
    setMinimumSize(minimumWidth, minimumHeight);
    // Keyboard users walk the dots with the arrows.
    setFocusPolicy(Qt::StrongFocus);
    SVFocusRing::attach(this, 6);
}

QList<BatchOverviewView::Entry> BatchOverviewView::entriesFor(const QList<AudioFileItem>& items)
{
    QList<Entry> entries;
    for (const AudioFileItem& item : items) {
        if (!item.measurement || !std::isfinite(item.measurement->inputI)) {
            continue;
        }
        Mark mark = Mark::measured;
        if (item.status.kind() == ProcessingStatus::Kind::failed) {
            mark = Mark::failed;
        } else if (item.result && (item.result->outcome == ProcessingOutcome::peakLimited ||
                                   item.result->outcome == ProcessingOutcome::offTarget)) {
            // Landed away from the target: the warning's mark, never the reached one.
            mark = Mark::peakLimited;
        } else if (item.result && item.result->outcome == ProcessingOutcome::success) {
            mark = Mark::reached;
        }
        const double range = std::isfinite(item.measurement->inputLRA) ? item.measurement->inputLRA : 0;
        entries.append({item.id, item.fileName(), item.measurement->inputI, range, mark});
    }
    return entries;
}

void BatchOverviewView::setEntries(const QList<Entry>& entries, double target)
{
    m_entries = entries;
    m_target = target;
    m_hovered.reset();
    fitScale();
    update();
}

void BatchOverviewView::fitScale()
{
    double low = m_target;
    double high = m_target;
    double range = 0;
    for (const Entry& entry : m_entries) {
        low = std::min(low, entry.integrated);
        high = std::max(high, entry.integrated);
        range = std::max(range, entry.loudnessRange);
    }
    m_left = std::floor((low - 2) / 3) * 3;
    m_right = std::ceil((high + 2) / 3) * 3;
    m_top = std::max(6.0, std::ceil((range + 1) / 3) * 3);
}

QRectF BatchOverviewView::plotArea() const
{
    return QRectF(rect()).adjusted(leftAxis, legendHeight + 4, -rightMargin, -bottomAxis);
}

QPointF BatchOverviewView::pointFor(double integrated, double range) const
{
    const QRectF area = plotArea();
    return {area.left() + (integrated - m_left) / (m_right - m_left) * area.width(),
            area.bottom() - std::clamp(range, 0.0, m_top) / m_top * area.height()};
}

QPointF BatchOverviewView::valueAt(const QPointF& position) const
{
    const QRectF area = plotArea();
    return {m_left + (position.x() - area.left()) / area.width() * (m_right - m_left),
            (area.bottom() - position.y()) / area.height() * m_top};
}

std::optional<QPointF> BatchOverviewView::dotCenter(const QUuid& id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == id) {
            return pointFor(entry.integrated, entry.loudnessRange);
        }
    }
    return std::nullopt;
}

std::optional<QUuid> BatchOverviewView::entryAt(const QPointF& position) const
{
    // The nearest dot within reach, so overlapping dots pick the one the pointer is on.
    std::optional<QUuid> nearest;
    qreal best = (dotRadius + 3) * (dotRadius + 3);
    for (const Entry& entry : m_entries) {
        const QPointF delta = pointFor(entry.integrated, entry.loudnessRange) - position;
        const qreal distance = QPointF::dotProduct(delta, delta);
        if (distance <= best) {
            best = distance;
            nearest = entry.id;
        }
    }
    return nearest;
}

QSize BatchOverviewView::sizeHint() const
{
    return {560, 240};
}

QSize BatchOverviewView::minimumSizeHint() const
{
    return {minimumWidth, minimumHeight};
}

void BatchOverviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SVTheme::border(), 1));
    painter.setBrush(SVTheme::panel2());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QRectF area = plotArea();
    QFont small = SVTheme::font(10);
    painter.setFont(small);
    const QColor grid = SVTheme::withOpacity(SVTheme::border(), 0.9);
    const double xStep = (m_right - m_left) > 24 ? 6 : 3;
    for (double value = m_left; value <= m_right + 0.01; value += xStep) {
        const qreal x = pointFor(value, 0).x();
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(SVTheme::muted());
        painter.drawText(QRectF(x - 20, area.bottom() + 2, 40, 14), Qt::AlignCenter, QString::number(value, 'f', 0));
    }
    const double yStep = m_top > 12 ? 6 : 3;
    for (double value = 0; value <= m_top + 0.01; value += yStep) {
        const qreal y = pointFor(m_left, value).y();
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(SVTheme::muted());
        painter.drawText(QRectF(0, y - 7, leftAxis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value, 'f', 0));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 16, area.width(), 16), Qt::AlignCenter,
                     LanguageManager::pick(u"Integrated loudness, LUFS"_s, u"Интегральная громкость, LUFS"_s));
    painter.save();
    painter.translate(11, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, -7, area.height(), 14), Qt::AlignCenter,
                     LanguageManager::pick(u"Range, LU"_s, u"Диапазон, LU"_s));
    painter.restore();

    // The target.
    const qreal targetX = pointFor(m_target, 0).x();
    painter.setPen(QPen(SVTheme::gold(), 1.2, Qt::DashLine));
    painter.drawLine(QPointF(targetX, area.top()), QPointF(targetX, area.bottom()));
    painter.setPen(SVTheme::gold());
    const QString targetText = LanguageManager::pick(u"Target %1"_s, u"Цель %1"_s).arg(L::decimal(m_target, 1));
    const qreal targetWidth = painter.fontMetrics().horizontalAdvance(targetText) + 2;
    // Beside the line, on its left where the right would leave the plot.
    const bool onLeft = targetX + 4 + targetWidth > area.right();
    painter.drawText(QRectF(onLeft ? targetX - 4 - targetWidth : targetX + 4, area.top() + 2, targetWidth, 14),
                     (onLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, targetText);

    // Legend.
    qreal x = area.left();
    const qreal legendY = legendHeight / 2 + 3;
    const auto entry = [&](Mark mark, const QString& text) {
        drawMark(painter, QPointF(x + dotRadius, legendY), mark, false);
        painter.setPen(SVTheme::muted());
        painter.setFont(small);
        const qreal width = painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(QRectF(x + 2 * dotRadius + 5, legendY - 8, width + 2, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
        x += 2 * dotRadius + 5 + width + 14;
    };
    entry(Mark::measured, LanguageManager::pick(u"Measured"_s, u"Измерен"_s));
    entry(Mark::reached, LanguageManager::pick(u"Reached the target"_s, u"Цель достигнута"_s));
    entry(Mark::peakLimited, LanguageManager::pick(u"Limited by the ceiling"_s, u"Ограничен потолком"_s));
    entry(Mark::failed, LanguageManager::pick(u"Failed"_s, u"Ошибка"_s));

    painter.setClipRect(area.adjusted(-dotRadius - 2, -dotRadius - 2, dotRadius + 2, dotRadius + 2));
    // Marked files over plain ones, so a limit or a failure is never hidden under a neighbour.
    for (const Mark layer : {Mark::measured, Mark::reached, Mark::peakLimited, Mark::failed}) {
        for (const Entry& dot : m_entries) {
            if (dot.mark == layer && m_hovered != dot.id) {
                drawMark(painter, pointFor(dot.integrated, dot.loudnessRange), dot.mark, false);
            }
        }
    }
    // The hovered dot on top, with its name and values.
    for (const Entry& dot : m_entries) {
        if (m_hovered == dot.id) {
            const QPointF centre = pointFor(dot.integrated, dot.loudnessRange);
            drawMark(painter, centre, dot.mark, true);
            const QString text = dot.fileName + u"  "_s + L::decimal(dot.integrated, 1) + u" LUFS, "_s +
                                 L::decimal(dot.loudnessRange, 1) + u" LU"_s;
            painter.setFont(SVTheme::font(11));
            const qreal width = painter.fontMetrics().horizontalAdvance(text) + 12;
            const qreal left = std::clamp(centre.x() + 10, area.left(), std::max(area.left(), area.right() - width));
            const qreal top = std::clamp(centre.y() - 26, area.top(), area.bottom() - 20);
            const QRectF label(left, top, width, 20);
            painter.setPen(QPen(SVTheme::border(), 1));
            painter.setBrush(SVTheme::withOpacity(SVTheme::panel(), 0.95));
            painter.drawRoundedRect(label, 4, 4);
            painter.setPen(SVTheme::text());
            painter.drawText(label, Qt::AlignCenter, text);
        }
    }
}

void BatchOverviewView::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<QUuid> hovered = entryAt(event->position());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void BatchOverviewView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (const auto id = entryAt(event->position())) {
            Q_EMIT detailsRequested(*id);
        }
    }
}

void BatchOverviewView::leaveEvent(QEvent*)
{
    // A dot reached by the keyboard stays marked while the chart has focus.
    if (!hasFocus()) {
        m_hovered.reset();
        update();
    }
}

void BatchOverviewView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_hovered) {
        Q_EMIT detailsRequested(*m_hovered);
        return;
    }
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    if ((!forward && !back) || m_entries.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Left to right as drawn, the lower dot first where two share a loudness.
    QList<Entry> order = m_entries;
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        return a.integrated != b.integrated ? a.integrated < b.integrated : a.loudnessRange < b.loudnessRange;
    });
    qsizetype at = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order.at(i).id == m_hovered) {
            at = i;
        }
    }
    if (at < 0) {
        at = forward ? 0 : order.size() - 1;
    } else {
        at = std::clamp<qsizetype>(at + (forward ? 1 : -1), 0, order.size() - 1);
    }
    m_hovered = order.at(at).id;
    update();
}
