#pragma once

#include "engine/EnginePool.h"
#include "model/JobError.h"

#include <optional>

// The error of an engine that went missing, stopped, fell silent or was cancelled, the same for every
// request; empty when the engine answered with a failure of the file itself.
std::optional<JobError> engineProcessFailure(const EngineFailure& failure);
