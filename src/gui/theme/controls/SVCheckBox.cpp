#include "SVCheckBox.h"

#include "theme/style/SVFocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
constexpr int ringInset = SVFocusRing::gap;
constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

SVCheckBox::SVCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SVCheckBox::indicatorSize() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
}

int SVCheckBox::labelLeft() const
{
    return ringInset + indicatorSize() + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

int SVCheckBox::labelHeight(int labelWidth) const
{
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(1, labelWidth), 100000), flags, text());
    return std::max(bounds.height(), fontMetrics().height());
}

QRect SVCheckBox::labelRect(int width) const
{
    const int labelWidth = std::max(1, width - labelLeft() - ringInset);
    return {labelLeft(), ringInset, labelWidth, labelHeight(labelWidth)};
}

int SVCheckBox::twoLineWidth() const
{
    if (m_twoLineWidth >= 0) {
        return m_twoLineWidth;
    }
    // The narrowest label width at which the text takes at most two lines.
    // Wrapped lines are a little taller than the line spacing: allow half a line of slack.
    const int twoLines = (5 * fontMetrics().lineSpacing()) / 2;
    int low = 1;
    int high = fontMetrics().horizontalAdvance(text()) + 2;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (labelHeight(middle) <= twoLines) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    m_twoLineWidth = high;
    return m_twoLineWidth;
}

QSize SVCheckBox::sizeHint() const
{
    const int oneLine = fontMetrics().horizontalAdvance(text()) + 2;
    return {labelLeft() + oneLine + ringInset, heightForWidth(labelLeft() + oneLine + ringInset)};
}

QSize SVCheckBox::minimumSizeHint() const
{
    const int width = labelLeft() + twoLineWidth() + ringInset;
    return {width, heightForWidth(width)};
}

int SVCheckBox::heightForWidth(int width) const
{
    return std::max(labelRect(width).height(), indicatorSize()) + 2 * ringInset;
}

int SVCheckBox::labelLineCount() const
{
    return labelRect(width()).height() / std::max(1, fontMetrics().lineSpacing());
}

bool SVCheckBox::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

void SVCheckBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_twoLineWidth = -1;
        updateGeometry();
    }
    QCheckBox::changeEvent(event);
}

void SVCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box sits on the middle of the first line.
    const int firstLineMiddle = ringInset + fontMetrics().height() / 2;
    option.rect = QRect(ringInset, firstLineMiddle - indicatorSize() / 2, indicatorSize(), indicatorSize());
    option.state &= ~QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);

    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(labelRect(width()), flags, text());
    if (SVFocusRing::isShown(this)) {
        SVFocusRing::paint(&painter, rect(), 5);
    }
}
