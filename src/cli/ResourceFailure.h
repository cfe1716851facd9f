#pragma once

// Ends the process with a clear message and the failure exit status when memory or a thread cannot be had,
// where it would otherwise abort on an uncaught std::bad_alloc or wait forever for a job whose thread never
// started. Installed once, after the run's language is chosen: the messages are made beforehand, since making
// them may need the memory that is missing.
namespace ResourceFailure {
void install();
} // namespace ResourceFailure
