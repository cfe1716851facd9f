#pragma once

#include "files/FolderScanning.h"

class FolderScanner : public FolderScanning {
public:
    QList<ScannedAudioFile> scanFolder(const QUrl& folderURL) const override;
};
