#pragma once

#include <QUuid>

// Identities for what the process keeps in memory only, such as queue items.
namespace FreshID {

// A random version-4 UUID from a generator seeded once per thread by the system's: as unique as
// QUuid::createUuid() within a process, without a call into the system's generator for each one
// (that call dominated importing thousands of files).
QUuid next();

} // namespace FreshID
