#pragma once

#include "controller/BatchControllerServices.h"
#include "window/WindowServices.h"

// The services of the running application: the core's defaults with the HTML
// report, and the seams that need a window (panels, support window, file-manager reveal).
namespace GuiServices {
BatchControllerServices makeDefault();
WindowServices makeWindowServices();
} // namespace GuiServices
