#pragma once

#include <QtGlobal>

struct CompletionSummary {
    qint64 totalProcessed = 0;
    qint64 reachedTarget = 0;
    qint64 peakLimited = 0;
    qint64 failed = 0;
    // Whether the batch normalised; otherwise `reachedTarget` counts converted files.
    bool normalized = true;

    bool operator==(const CompletionSummary&) const = default;
};
