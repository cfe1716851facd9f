#pragma once

#include "SVButtonStyle.h"

class SVPrimaryButtonStyle : public SVButtonStyle {
    Q_OBJECT

public:
    SVPrimaryButtonStyle();

    static void apply(QAbstractButton* button);

protected:
    QColor labelColor(bool enabled, bool pressed) const override;
    QColor fillColor(bool enabled, bool pressed) const override;
};
