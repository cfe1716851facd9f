#include "SVButtonStyle.h"

#include "SVTheme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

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
    button->setAttribute(Qt::WA_Hover, false);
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

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(button->rect).adjusted(0.5, 0.5, -0.5, -0.5), m_look.cornerRadius, m_look.cornerRadius);
    painter->fillPath(shape, fillColor(enabled, pressed));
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
}

void SVButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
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
