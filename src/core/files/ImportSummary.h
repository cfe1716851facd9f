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
    // Files given by name that an earlier run wrote into the output folder (or its temporary files), by name.
    QStringList earlierOutputs = {};
    // Sub-folders the scan could not open, relative to the folder given and led by its name.
    QStringList unreadableFolders = {};

    bool operator==(const ImportSummary&) const = default;
};
