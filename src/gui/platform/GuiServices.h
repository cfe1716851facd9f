#pragma once

#include "window/WindowServices.h"

#include "controller/BatchControllerServices.h"

// The services of the running application: the core's defaults with the HTML
// report, and the seams that need a window (panels, support window, file-manager reveal).
namespace GuiServices {
BatchControllerServices makeDefault();
WindowServices makeWindowServices();
} // namespace GuiServices
