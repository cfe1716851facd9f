#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The system icons ("globe", "checkmark", …): our own SVGs in the resources,
// drawn in the tint of their place.
class SVIcon {
public:
    // A square pixmap `size` points wide, sharp at `devicePixelRatio`.
    static QPixmap pixmap(const QString& name, int size, const QColor& tint, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, int size, const QColor& tint);
    // Draws the icon into `rect`, kept square and centred.
    static void paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& tint);
    static bool exists(const QString& name);
};
