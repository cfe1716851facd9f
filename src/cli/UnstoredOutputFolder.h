#pragma once

#include "files/OutputFolderStore.h"

// The --output folder is for this run only: the user's remembered folder is
// neither read nor replaced.
class UnstoredOutputFolder : public OutputFolderStore {
public:
    std::optional<QUrl> restore() const override { return std::nullopt; }
    void save(const QUrl&) const override {}
};
