#include "SVTheme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QWidget>

#include <cmath>

namespace SVTheme {

QColor bg()
{
    return {8, 8, 8};
}
QColor panel()
{
    return {18, 18, 18};
}
QColor panel2()
{
    return {24, 24, 24};
}
QColor border()
{
    return {42, 42, 42};
}
QColor text()
{
    return {232, 232, 232};
}
QColor muted()
{
    return {154, 154, 154};
}
QColor disabled()
{
    return {102, 102, 102};
}
QColor gold()
{
    return {230, 211, 106};
}
QColor goldPressed()
{
    return {200, 184, 78};
}
QColor goldSubtle()
{
    return withOpacity(gold(), 0.06);
}
QColor goldBorder()
{
    return withOpacity(gold(), 0.25);
}
QColor panelBorder()
{
    return withOpacity(border(), 0.6);
}
QColor rowAlt()
{
    return withOpacity(Qt::white, 0.02);
}
QColor rowHover()
{
    return withOpacity(Qt::white, 0.04);
}
QColor headerBg()
{
    return panel();
}
QColor btnBg()
{
    return {31, 31, 31};
}
QColor btnBorder()
{
    return {58, 58, 58};
}
QColor success()
{
    return {111, 174, 122};
}
QColor warning()
{
    return {217, 166, 90};
}
QColor error()
{
    return {201, 123, 123};
}
QColor info()
{
    return {111, 168, 217};
}
QColor onGold()
{
    return withOpacity(Qt::black, 0.85);
}

QColor withOpacity(const QColor& color, qreal opacity)
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, bg());
    palette.setColor(QPalette::WindowText, text());
    palette.setColor(QPalette::Base, panel2());
    palette.setColor(QPalette::AlternateBase, panel());
    palette.setColor(QPalette::Text, text());
    palette.setColor(QPalette::PlaceholderText, disabled());
    palette.setColor(QPalette::Button, btnBg());
    palette.setColor(QPalette::ButtonText, text());
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, gold());
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::ToolTipBase, panel());
    palette.setColor(QPalette::ToolTipText, text());
    palette.setColor(QPalette::Link, gold());
    palette.setColor(QPalette::Light, btnBorder());
    palette.setColor(QPalette::Midlight, btnBorder());
    palette.setColor(QPalette::Mid, border());
    palette.setColor(QPalette::Dark, border());
    palette.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled());
    }
    return palette;
}

void fillDark(QWidget* widget, const QColor& window)
{
    QPalette dark = darkPalette();
    dark.setColor(QPalette::Window, window);
    widget->setPalette(dark);
    widget->setAutoFillBackground(true);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result = QGuiApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

namespace {
QString& monoFamily()
{
    static QString family;
    return family;
}
} // namespace

void setMonoFamily(const QString& family)
{
    monoFamily() = family;
}

QFont monoFont(int pixelSize, QFont::Weight weight)
{
    QFont result = monoFamily().isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(monoFamily());
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

int textWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

QFont spaced(QFont font, qreal spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace SVTheme
