#pragma once

#include "model/AudioFileItem.h"

#include <QList>
#include <QStringList>

struct ImportSummary {
    QList<AudioFileItem> items;
    qint64 unsupportedCount = 0;
    qint64 duplicateCount = 0;
    // Supported files left out because their name is not UTF-8 or their path is over the system's limit,
    // named with FilePaths::displayName.
    QStringList skippedNames;

    bool operator==(const ImportSummary&) const = default;
};
