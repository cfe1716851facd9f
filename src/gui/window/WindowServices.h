#pragma once

#include "window/FilePanelPresenting.h"
#include "window/FolderRevealing.h"
#include "window/SupportPresenting.h"

// The seams only a window has. None of them set: no panel opens, the batch completes without a
// support window and no folder is revealed.
struct WindowServices {
    FilePanelPresentingPtr panelPresenter;
    SupportPresentingPtr supportPresenter;
    FolderRevealingPtr folderRevealer;
};
