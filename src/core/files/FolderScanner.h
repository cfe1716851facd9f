/*
 * Declares the scanner that implements the FolderScanning interface for local folders.
 */
#pragma once

#include "files/FolderScanning.h"

class FolderScanner : public FolderScanning {
public:
    FolderScan scanFolder(const QUrl& folderURL, const QString& excludedFolder = {}) const override;
};
