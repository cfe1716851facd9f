#pragma once

#include "loudness/JobPlanner.h"
#include "loudness/NormalizationPlan.h"
#include "model/ProcessingSettings.h"

#include <QList>

#include <optional>

// What a processing run would do, without writing anything: the controller's
// planned jobs, each with the gain it would apply.
struct DryRunPlan {
    struct Entry {
        JobPlanner::Job job;
        // Present when normalising an item that has a measurement.
        std::optional<NormalizationPlan> plan;
        // A video kept a video: each of its audio tracks with the gain it would take, planned on its own.
        QList<TrackResult> tracks = {};
    };

    QList<Entry> entries;

    static DryRunPlan compute(const QList<JobPlanner::Job>& jobs, const ProcessingSettings& settings);
};
