#pragma once

#include "model/SourceStamp.h"

#include <QString>
#include <QUrl>

struct ScannedAudioFile {
    QUrl url;
    // Below the scanned folder, "/"-separated, the folder's own name not included.
    QString relativePath;
    // Its size and modification time as the scan found them.
    std::optional<SourceStamp> stamp = std::nullopt;

    bool operator==(const ScannedAudioFile&) const = default;
};
