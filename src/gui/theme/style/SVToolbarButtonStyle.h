#pragma once

#include "SVButtonStyle.h"

class SVToolbarButtonStyle : public SVButtonStyle {
    Q_OBJECT

public:
    SVToolbarButtonStyle();

    static void apply(QAbstractButton* button);

protected:
    QColor labelColor(bool enabled, bool pressed) const override;
    QColor fillColor(bool enabled, bool pressed) const override;
};
