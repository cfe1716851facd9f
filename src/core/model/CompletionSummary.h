#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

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
    // Album tracks, placed by their album's one gain rather than at the target.
    qint64 albumTracks = 0;
    // Verified outputs that landed away from their target with nothing holding them back.
    qint64 offTarget = 0;
    // Too quiet or too short to measure: copied without gain.
    qint64 unmeasurable = 0;
    // Skipped: another process on the same output folder was rendering them.
    qint64 renderedElsewhere = 0;
    // Why the run's record of its outputs could not be written, when it could not: the system's words, put in a
    // sentence when shown.
    std::optional<QString> recordProblem = std::nullopt;
    // Stopped by Cancel before their output was written.
    qint64 cancelled = 0;

    bool operator==(const CompletionSummary&) const = default;
};
