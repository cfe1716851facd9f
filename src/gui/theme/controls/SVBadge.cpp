#include "SVBadge.h"

#include "theme/style/SVIcon.h"
#include "theme/style/SVTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int verticalInset = 2;
constexpr int horizontalInset = 6;
constexpr int iconSize = 9;
constexpr int iconGap = 3;

QFont textFont()
{
    return SVTheme::font(11, QFont::Medium);
}
} // namespace

SVBadge::SVBadge(const QString& text, const QColor& tint, const QString& symbol, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setBadge(text, tint, symbol);
}

void SVBadge::setBadge(const QString& text, const QColor& tint, const QString& symbol)
{
    m_text = text;
    m_tint = tint;
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize SVBadge::sizeHint() const
{
    return sizeFor(m_text, !m_symbol.isEmpty());
}

QSize SVBadge::sizeFor(const QString& text, bool hasSymbol)
{
    const QFontMetrics metrics(textFont());
    const int iconWidth = hasSymbol ? iconSize + iconGap : 0;
    return {2 * horizontalInset + iconWidth + SVTheme::textWidth(textFont(), text),
            2 * verticalInset + std::max(metrics.height(), iconSize)};
}

QRectF SVBadge::iconRect(const QPoint& origin, const QString& text)
{
    const QSize size = sizeFor(text, true);
    return {origin.x() + horizontalInset + 0.0, origin.y() + (size.height() - iconSize) / 2.0, iconSize + 0.0,
            iconSize + 0.0};
}

void SVBadge::paint(QPainter* painter, const QPoint& origin, const QString& text, const QColor& tint,
                    const QString& symbol, qreal iconRotation)
{
    const QSize size = sizeFor(text, !symbol.isEmpty());
    const QRectF frame(QPointF(origin) + QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(frame, 4, 4);
    painter->fillPath(shape, SVTheme::withOpacity(tint, 0.12));
    painter->setPen(QPen(SVTheme::withOpacity(tint, 0.35), 1));
    painter->drawPath(shape);

    int textLeft = origin.x() + horizontalInset;
    if (!symbol.isEmpty()) {
        const QRectF icon = iconRect(origin, text);
        if (iconRotation != 0) {
            painter->save();
            painter->translate(icon.center());
            painter->rotate(iconRotation);
            painter->translate(-icon.center());
            SVIcon::paint(painter, icon, symbol, tint);
            painter->restore();
        } else {
            SVIcon::paint(painter, icon, symbol, tint);
        }
        textLeft += iconSize + iconGap;
    }
    painter->setFont(textFont());
    painter->setPen(tint);
    painter->drawText(QRect(textLeft, origin.y(), size.width(), size.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

void SVBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(&painter, QPoint(0, 0), m_text, m_tint, m_symbol);
}
