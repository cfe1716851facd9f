#include "SVSegmentedControl.h"

#include "theme/style/SVFocusRing.h"
#include "theme/style/SVTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int rowInset = 3;
constexpr int gap = 2;
constexpr int labelVerticalInset = 6;
constexpr int labelHorizontalInset = 10;
constexpr int minimumLabelInset = 6;

QFont labelFont(bool selected)
{
    return SVTheme::font(12, selected ? QFont::DemiBold : QFont::Normal);
}
} // namespace

SVSegmentedControl::SVSegmentedControl(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SVSegmentedControl::setOptions(const SVChoices& options)
{
    m_options = options;
    updateGeometry();
    update();
}

void SVSegmentedControl::setSelection(int value)
{
    if (m_selection == value) {
        return;
    }
    m_selection = value;
    update();
}

QRect SVSegmentedControl::segmentRect(int index) const
{
    const int count = static_cast<int>(m_options.size());
    if (index < 0 || index >= count) {
        return {};
    }
    const QRect inner = rect().adjusted(rowInset, rowInset, -rowInset, -rowInset);
    const int usable = inner.width() - gap * (count - 1);
    QList<int> needs;
    int widest = 0;
    int totalNeed = 0;
    for (const SVChoice& option : m_options) {
        needs.append(SVTheme::textWidth(labelFont(true), option.label) + 2 * minimumLabelInset);
        widest = std::max(widest, needs.last());
        totalNeed += needs.last();
    }
    // Equal shares while the longest label fits in one; below that, shares in
    // proportion to the labels, so no label is cut.
    auto edge = [&](int position) {
        if (usable >= widest * count || totalNeed <= 0) {
            return (usable * position) / count;
        }
        int need = 0;
        for (int i = 0; i < position; ++i) {
            need += needs.at(i);
        }
        return static_cast<int>((static_cast<qint64>(usable) * need) / totalNeed);
    };
    const int left = inner.left() + edge(index) + gap * index;
    const int right = inner.left() + edge(index + 1) + gap * index;
    return QRect(left, inner.top(), right - left, inner.height());
}

QSize SVSegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(labelFont(true));
    int widest = 0;
    for (const SVChoice& option : m_options) {
        widest = std::max(widest, SVTheme::textWidth(labelFont(true), option.label));
    }
    const int count = static_cast<int>(m_options.size());
    const int width = count * (widest + 2 * labelHorizontalInset) + std::max(0, count - 1) * gap + 2 * rowInset;
    const int height = metrics.height() + 2 * labelVerticalInset + 2 * rowInset;
    return {width, height};
}

QSize SVSegmentedControl::minimumSizeHint() const
{
    int width = 2 * rowInset + std::max(0, static_cast<int>(m_options.size()) - 1) * gap;
    for (const SVChoice& option : m_options) {
        width += SVTheme::textWidth(labelFont(true), option.label) + 2 * minimumLabelInset;
    }
    return {width, sizeHint().height()};
}

void SVSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(track, SVTheme::panel2());
    painter.setPen(QPen(SVTheme::border(), 1));
    painter.drawPath(track);
    painter.setClipPath(track);

    for (int index = 0; index < m_options.size(); ++index) {
        const SVChoice& option = m_options.at(index);
        const bool selected = option.value == m_selection;
        const QRect segment = segmentRect(index);
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(segment), 5, 5);
            painter.fillPath(fill, SVTheme::gold());
        }
        painter.setFont(labelFont(selected));
        painter.setPen(selected ? SVTheme::onGold() : SVTheme::text());
        const QString label = painter.fontMetrics().elidedText(option.label, Qt::ElideRight, segment.width() - 4);
        painter.drawText(segment, Qt::AlignCenter, label);
    }
    if (SVFocusRing::isShown(this)) {
        painter.setClipping(false);
        SVFocusRing::paint(&painter, rect(), 8);
    }
}

void SVSegmentedControl::keyPressEvent(QKeyEvent* event)
{
    // Left and right step through the segments, as with a radio group.
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    int current = -1;
    for (int index = 0; index < m_options.size(); ++index) {
        if (m_options.at(index).value == m_selection) {
            current = index;
            break;
        }
    }
    const int next = current + step;
    if (step == 0 || current < 0 || next < 0 || next >= m_options.size()) {
        QWidget::keyPressEvent(event);
        return;
    }
    m_selection = m_options.at(next).value;
    update();
    Q_EMIT selectionEdited(m_selection);
}

void SVSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    for (int index = 0; index < m_options.size(); ++index) {
        if (segmentRect(index).contains(event->position().toPoint())) {
            m_selection = m_options.at(index).value;
            update();
            Q_EMIT selectionEdited(m_selection);
            return;
        }
    }
}
