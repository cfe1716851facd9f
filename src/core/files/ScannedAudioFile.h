#pragma once

#include <QString>
#include <QUrl>

struct ScannedAudioFile {
    QUrl url;
    // Below the scanned folder, "/"-separated, the folder's own name not included.
    QString relativePath;

    bool operator==(const ScannedAudioFile&) const = default;
};
