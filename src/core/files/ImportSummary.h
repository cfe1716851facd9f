#pragma once

#include "model/AudioFileItem.h"

#include <QList>

struct ImportSummary {
    QList<AudioFileItem> items;
    qint64 unsupportedCount = 0;
    qint64 duplicateCount = 0;

    bool operator==(const ImportSummary&) const = default;
};
