#include "SVIconButton.h"

#include "theme/style/SVIcon.h"

#include <QPainter>

SVIconButton::SVIconButton(const QString& symbol, int iconSize, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_iconSize(iconSize)
    , m_tint(tint)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SVIconButton::setSymbol(const QString& symbol, const QColor& tint)
{
    m_symbol = symbol;
    m_tint = tint;
    update();
}

QSize SVIconButton::sizeHint() const
{
    return {m_iconSize + 4, m_iconSize + 4};
}

void SVIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect().center().x() - m_iconSize / 2.0 + 0.5, rect().center().y() - m_iconSize / 2.0 + 0.5,
                     m_iconSize, m_iconSize);
    SVIcon::paint(&painter, box, m_symbol, m_tint);
}
