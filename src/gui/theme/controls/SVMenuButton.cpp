#include "SVMenuButton.h"

#include "theme/style/SVFocusRing.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int inset = 6;
constexpr int arrowGap = 3;
constexpr int arrowWidth = 7;
} // namespace

SVMenuButton::SVMenuButton(const QString& symbol, int iconSize, const QColor& tint, QWidget* parent)
    : QToolButton(parent)
    , m_symbol(symbol)
    , m_iconSize(iconSize)
    , m_tint(tint)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SVMenuButton::sizeHint() const
{
    return {2 * inset + m_iconSize + arrowGap + arrowWidth, 2 * inset + m_iconSize};
}

QRect SVMenuButton::iconRect() const
{
    return {inset, (height() - m_iconSize) / 2, m_iconSize, m_iconSize};
}

QRect SVMenuButton::arrowRect() const
{
    return {iconRect().right() + 1 + arrowGap, (height() - arrowWidth) / 2, arrowWidth, arrowWidth};
}

void SVMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        QPainterPath face;
        face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(face, SVTheme::rowHover());
    }
    SVIcon::paint(&painter, iconRect(), m_symbol, m_tint);

    // A small downward chevron, the platform's usual menu mark.
    const QRectF arrow = QRectF(arrowRect()).adjusted(0.5, 2, -0.5, -1.5);
    QPainterPath chevron;
    chevron.moveTo(arrow.left(), arrow.top());
    chevron.lineTo(arrow.center().x(), arrow.bottom());
    chevron.lineTo(arrow.right(), arrow.top());
    painter.setPen(QPen(m_tint, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);

    if (SVFocusRing::isShown(this)) {
        SVFocusRing::paint(&painter, rect(), 6);
    }
}
