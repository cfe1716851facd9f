#pragma once

#include "files/ScannedAudioFile.h"

#include <QList>
#include <QUrl>

#include <memory>

class FolderScanning {
public:
    virtual ~FolderScanning() = default;

    // Supported regular files below the folder, in file-manager order.
    virtual QList<ScannedAudioFile> scanFolder(const QUrl& folderURL) const = 0;
};

using FolderScanningPtr = std::shared_ptr<const FolderScanning>;
