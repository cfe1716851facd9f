#pragma once

#include <QRectF>

class QPainter;
class QWidget;

// The keyboard focus mark of every control: a 2-point ring in the accent.
// It shows only after focus moved by keyboard, as desktops do.
namespace SVFocusRing {
constexpr int width = 2;
// Room a control leaves between its ring and its own face.
constexpr int gap = 3;

bool isShown(const QWidget* widget);
// The ring drawn just inside `rect`.
void paint(QPainter* painter, const QRectF& rect, qreal radius);
// Draws the ring over a stock widget that cannot paint it itself (line
// edits, tool buttons, lists).
void attach(QWidget* widget, qreal radius);
} // namespace SVFocusRing
