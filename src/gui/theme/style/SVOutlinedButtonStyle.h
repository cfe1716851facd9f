#pragma once

#include "SVButtonStyle.h"

class SVOutlinedButtonStyle : public SVButtonStyle {
    Q_OBJECT

public:
    SVOutlinedButtonStyle();

    static void apply(QAbstractButton* button);

protected:
    QColor labelColor(bool enabled, bool pressed) const override;
    QColor fillColor(bool enabled, bool pressed) const override;
    QColor outlineColor() const override;
};
