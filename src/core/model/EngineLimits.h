#pragma once

// What every front end lets a user ask of the audio engine: the target and ceiling ranges, and the jobs in flight.
namespace EngineLimits {
constexpr double minTargetLUFS = -70.0;
constexpr double maxTargetLUFS = -5.0;
constexpr double minCeilingDBTP = -9.0;
constexpr double maxCeilingDBTP = 0.0;
// Jobs in flight at once: the window's choice and the most a run may ask for.
constexpr int defaultJobs = 3;
constexpr int maxJobs = 256;
} // namespace EngineLimits
