#pragma once

#include <QUrl>

#include <memory>

// Shows a folder in the file manager.
class FolderRevealing {
public:
    virtual ~FolderRevealing() = default;

    virtual void revealFolder(const QUrl& folderURL) = 0;
};

using FolderRevealingPtr = std::shared_ptr<FolderRevealing>;
