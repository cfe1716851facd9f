#include "SVToolbarButtonStyle.h"

#include "SVTheme.h"

SVToolbarButtonStyle::SVToolbarButtonStyle()
    : SVButtonStyle({SVTheme::font(12, QFont::Medium), 6, 10, 6})
{
}

void SVToolbarButtonStyle::apply(QAbstractButton* button)
{
    install(button, new SVToolbarButtonStyle);
}

QColor SVToolbarButtonStyle::labelColor(bool enabled, bool) const
{
    return enabled ? SVTheme::muted() : SVTheme::disabled();
}

QColor SVToolbarButtonStyle::fillColor(bool, bool pressed) const
{
    return pressed ? SVTheme::rowHover() : QColor(Qt::transparent);
}
