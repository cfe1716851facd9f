#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The one dark palette with its gold accent, and the fonts every view uses.
// Sizes are device-independent pixels.
namespace SVTheme {
QColor bg();
QColor panel();
QColor panel2();
QColor border();
QColor text();
QColor muted();
QColor disabled();
QColor gold();
QColor goldPressed();
QColor goldSubtle();
QColor goldBorder();
QColor panelBorder();
QColor rowAlt();
QColor rowHover();
QColor headerBg();
QColor btnBg();
QColor btnBorder();
QColor success();
QColor warning();
QColor error();
QColor info();
// Text drawn on the gold accent.
QColor onGold();

// `color` at `opacity` (0…1) of its own alpha.
QColor withOpacity(const QColor& color, qreal opacity);

// The palette the Fusion style draws the whole application with.
QPalette darkPalette();
// Gives a window or sheet the dark palette and fills its background with `window`.
void fillDark(QWidget* widget, const QColor& window);

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The family monoFont uses instead of the system's fixed font; empty for the system's (layout tests pin it).
void setMonoFamily(const QString& family);
// Room for `text` in `font`, rounded up so the text is never elided at its own width.
int textWidth(const QFont& font, const QString& text);
// `spacing` points of extra space between letters.
QFont spaced(QFont font, qreal spacing);
} // namespace SVTheme
