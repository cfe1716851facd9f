#pragma once

#include "controller/MainViewModelServices.h"

// The services of the running application: the core's defaults plus the
// seams that need a window (panels, support window, file-manager reveal).
namespace GuiServices {
MainViewModelServices makeDefault();
} // namespace GuiServices
