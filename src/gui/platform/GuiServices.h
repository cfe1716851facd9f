#pragma once

#include "controller/BatchControllerServices.h"

// The services of the running application: the core's defaults plus the
// seams that need a window (panels, support window, file-manager reveal).
namespace GuiServices {
BatchControllerServices makeDefault();
} // namespace GuiServices
