#pragma once

#include <QUrl>

#include <functional>
#include <memory>

// Shows a folder in the file manager.
class FolderRevealing {
public:
    virtual ~FolderRevealing() = default;

    virtual void revealFolder(const QUrl& folderURL) = 0;
    // The same, calling `failed` (later, on this thread) when the folder could
    // be shown in no way. A revealer that cannot tell never calls it.
    virtual void revealFolder(const QUrl& folderURL, std::function<void()> failed)
    {
        Q_UNUSED(failed);
        revealFolder(folderURL);
    }
};

using FolderRevealingPtr = std::shared_ptr<FolderRevealing>;
