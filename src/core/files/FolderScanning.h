#pragma once

#include "files/ScannedAudioFile.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>

struct FolderScan {
    QList<ScannedAudioFile> files;
    // Supported files that cannot be imported (a name that is not UTF-8, a path over the system's limit),
    // each as FilePaths::displayName gives it.
    QStringList skippedNames;
    // Sub-folders that could not be opened (permission, too many open files), relative to the folder and
    // written as FilePaths::displayName gives them.
    QStringList unreadableFolders = {};

    bool operator==(const FolderScan&) const = default;
};

class FolderScanning {
public:
    virtual ~FolderScanning() = default;

    // Supported regular files below the folder, in file-manager order; nothing at or below
    // `excludedFolder` (the output root, so a run never imports its own outputs), when given.
    virtual FolderScan scanFolder(const QUrl& folderURL, const QString& excludedFolder = {}) const = 0;
};

using FolderScanningPtr = std::shared_ptr<const FolderScanning>;
