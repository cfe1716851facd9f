#pragma once

#include <functional>

// How far one job is, 0 to 1; called on the job's (pool) thread.
using JobProgress = std::function<void(double fraction)>;
