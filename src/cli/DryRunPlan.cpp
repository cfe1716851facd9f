#include "cli/DryRunPlan.h"

#include <limits>

DryRunPlan DryRunPlan::compute(const QList<JobPlanner::Job>& jobs, const ProcessingSettings& settings)
{
    DryRunPlan result;
    for (const JobPlanner::Job& job : jobs) {
        Entry entry{job, settings.normalizeLoudness ? job.gainPlan : std::nullopt};
        if (settings.normalizeLoudness && job.encoding.isVideo() && job.item.measurement) {
            for (TrackResult track : job.item.measurement->tracks) {
                LoudnessMeasurement measured;
                measured.inputI = track.originalLUFS.value_or(-std::numeric_limits<double>::infinity());
                measured.inputTP = track.sourceTruePeak.value_or(-std::numeric_limits<double>::infinity());
                measured.inputLRA = track.loudnessRange.value_or(0);
                const NormalizationPlan plan = NormalizationPlan::of(measured, settings, std::nullopt);
                if (!plan.isUnmeasurable()) {
                    track.appliedGain = plan.plannedGain;
                    track.finalLUFS = plan.plannedLUFS;
                    track.truePeak = plan.plannedTruePeak;
                    track.peakLimited = plan.isPeakLimited;
                }
                entry.tracks.append(track);
            }
        }
        result.entries.append(entry);
    }
    return result;
}
