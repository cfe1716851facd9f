#include "SVButtonStyle.h"

#include "SVFocusRing.h"
#include "SVTheme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include <algorithm>

SVButtonStyle::SVButtonStyle(Look look)
    : m_look(std::move(look))
{
}

void SVButtonStyle::install(QAbstractButton* button, SVButtonStyle* style)
{
    style->setParent(button);
    button->setStyle(style);
    button->setFont(style->m_look.font);
    button->setCursor(Qt::PointingHandCursor);
    // Repaints on enter and leave, for the hover face.
    button->setAttribute(Qt::WA_Hover, true);
}

void SVButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element != CE_PushButton) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button) {
        return;
    }
    const bool enabled = button->state & State_Enabled;
    const bool pressed = button->state & (State_Sunken | State_On);
    const bool focusRing = (button->state & State_HasFocus) && (button->state & State_KeyboardFocusChange);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A focused button draws its face inside the ring, so the ring also shows on a gold face.
    const qreal faceInset = focusRing ? SVFocusRing::gap : 0;
    QPainterPath shape;
    shape.addRoundedRect(
        QRectF(button->rect).adjusted(0.5 + faceInset, 0.5 + faceInset, -0.5 - faceInset, -0.5 - faceInset),
        std::max<qreal>(1, m_look.cornerRadius - faceInset), std::max<qreal>(1, m_look.cornerRadius - faceInset));
    painter->fillPath(shape, fillColor(enabled, pressed));
    // Under the pointer a live button lightens a little; pressed, it shows its own pressed fill.
    if (enabled && !pressed && (button->state & State_MouseOver)) {
        painter->fillPath(shape, SVTheme::withOpacity(Qt::white, 0.08));
    }
    const QColor outline = outlineColor();
    if (outline.isValid()) {
        painter->setPen(QPen(outline, 1));
        painter->drawPath(shape);
    }
    painter->setClipPath(shape);

    const QColor label = labelColor(enabled, pressed);
    painter->setPen(label);
    painter->setFont(widget ? widget->font() : m_look.font);
    const QRect content = button->rect.adjusted(m_look.horizontalInset, 0, -m_look.horizontalInset, 0);
    const QString text = painter->fontMetrics().elidedText(button->text, Qt::ElideRight, content.width());
    painter->drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
    if (focusRing) {
        SVFocusRing::paint(painter, QRectF(button->rect), m_look.cornerRadius + 1);
    }
}

void SVButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    // The ring is drawn with the face instead of the style's own focus frame.
    if (element == PE_FrameFocusRect) {
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize SVButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                      const QWidget* widget) const
{
    if (type != CT_PushButton) {
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const QFontMetrics metrics = widget ? widget->fontMetrics() : QFontMetrics(m_look.font);
    const QFont font = widget ? widget->font() : m_look.font;
    const int textWidth = button ? SVTheme::textWidth(font, button->text) : contentsSize.width();
    return {textWidth + 2 * m_look.horizontalInset, metrics.height() + 2 * m_look.verticalInset};
}
