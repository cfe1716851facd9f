#pragma once

#include "files/OutputFolderBookmarkStore.h"

// The --output folder is for this run only: the user's remembered folder is
// neither read nor replaced.
class UnstoredOutputFolder : public OutputFolderBookmarkStore {
public:
    std::optional<QUrl> restore() const override { return std::nullopt; }
    void save(const QUrl&) const override {}
};
