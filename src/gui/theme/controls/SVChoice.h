#pragma once

#include <QList>
#include <QString>

// One option of a segmented control or a drop-down: a value (an enumeration's
// raw number or a list position) and its label.
struct SVChoice {
    int value = 0;
    QString label;

    bool operator==(const SVChoice&) const = default;
};

using SVChoices = QList<SVChoice>;
