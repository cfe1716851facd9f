#pragma once

#include <QSet>
#include <QString>

// Who is still writing a file, as far as /proc shows it (the processes this user may look into).
namespace OpenWriters {
// Of `paths` (canonical), those some process holds open for writing.
QSet<QString> among(const QSet<QString>& paths);
} // namespace OpenWriters
