#pragma once

#include <QtGlobal>

struct CompletionSummary {
    qint64 totalProcessed = 0;
    qint64 reachedTarget = 0;
    qint64 peakLimited = 0;
    qint64 failed = 0;
    // Whether the batch normalised; otherwise `reachedTarget` counts converted files.
    bool normalized = true;
    // Skipped: their outputs were already what the settings make.
    qint64 upToDate = 0;
    // Files that reached the target with the limiter's help (counted in `reachedTarget` too).
    qint64 limitedToTarget = 0;
    // Tag mode: `reachedTarget` counts the files tagged, `upToDate` those whose tags already held the values.
    bool tagged = false;

    bool operator==(const CompletionSummary&) const = default;
};
