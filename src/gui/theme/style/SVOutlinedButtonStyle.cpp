#include "SVOutlinedButtonStyle.h"

#include "SVTheme.h"

SVOutlinedButtonStyle::SVOutlinedButtonStyle()
    : SVButtonStyle({SVTheme::font(13, QFont::Medium), 7, 14, 7})
{
}

void SVOutlinedButtonStyle::apply(QAbstractButton* button)
{
    install(button, new SVOutlinedButtonStyle);
}

QColor SVOutlinedButtonStyle::labelColor(bool enabled, bool) const
{
    return enabled ? SVTheme::text() : SVTheme::disabled();
}

QColor SVOutlinedButtonStyle::fillColor(bool, bool pressed) const
{
    return pressed ? SVTheme::rowHover() : SVTheme::btnBg();
}

QColor SVOutlinedButtonStyle::outlineColor() const
{
    return SVTheme::btnBorder();
}
