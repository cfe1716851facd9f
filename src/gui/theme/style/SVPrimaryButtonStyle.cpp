#include "SVPrimaryButtonStyle.h"

#include "SVTheme.h"

SVPrimaryButtonStyle::SVPrimaryButtonStyle()
    : SVButtonStyle({SVTheme::font(13, QFont::DemiBold), 8, 16, 7})
{
}

void SVPrimaryButtonStyle::apply(QAbstractButton* button)
{
    install(button, new SVPrimaryButtonStyle);
}

QColor SVPrimaryButtonStyle::labelColor(bool enabled, bool) const
{
    return enabled ? SVTheme::onGold() : SVTheme::disabled();
}

QColor SVPrimaryButtonStyle::fillColor(bool enabled, bool pressed) const
{
    // A disabled button keeps its inert look even while pressed.
    if (!enabled) {
        return SVTheme::border();
    }
    return pressed ? SVTheme::goldPressed() : SVTheme::gold();
}
