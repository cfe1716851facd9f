#pragma once

// The handles live with the engine's libav code; this name stays for the video code that includes it.
#include "libav/LibavHandles.h"
