#include "SVElidedLabel.h"

#include "theme/style/SVTheme.h"

#include <QPainter>

SVElidedLabel::SVElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_color(SVTheme::text())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SVElidedLabel::setText(const QString& text)
{
    if (m_text == text) {
        return;
    }
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

void SVElidedLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QString SVElidedLabel::displayedText() const
{
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize SVElidedLabel::sizeHint() const
{
    return {SVTheme::textWidth(font(), m_text), fontMetrics().height()};
}

QSize SVElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")), fontMetrics().height()};
}

void SVElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayedText());
}
