#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace SVLabel {
// A label in a theme font and colour; the alignment is set only when given.
QLabel* make(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
             const QString& objectName = {}, Qt::Alignment alignment = {});
} // namespace SVLabel
