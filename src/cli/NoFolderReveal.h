#pragma once

#include "controller/FolderRevealing.h"

// There is no file manager to show the output folder in.
class NoFolderReveal : public FolderRevealing {
public:
    void revealFolder(const QUrl&) override {}
};
