#pragma once

#include "files/FolderListings.h"

#include <QHash>
#include <QSet>
#include <QString>

// The destinations one run has handed out. Per wanted name it also keeps the next number
// to try, so thousands of same-named files cost one look each instead of a walk past every
// number already given.
struct OutputReservations {
    // Standardised paths, each also under its case-folded form.
    QSet<QString> paths;
    // Case-folded wanted path -> the next "name N.ext" to try.
    QHash<QString, qint64> nextNumber;
    // Candidate names looked at so far, for the planner's own bookkeeping.
    qint64 probes = 0;
    // What is on disk in the folders planned into.
    FolderListings onDisk = {};
};
