#pragma once

#include <QtGlobal>

// Each job holds the pipes to its engine and its thread's event loop; too many
// jobs run out of descriptors and abort deep inside GLib.
namespace OpenFileLimit {
// Raises the soft RLIMIT_NOFILE to the hard limit; the soft limit now in force, or -1 when unknown.
qint64 raiseToHard();
// The most jobs that fit within `limit` open files; at least 1.
int jobsWithin(qint64 limit);
} // namespace OpenFileLimit
