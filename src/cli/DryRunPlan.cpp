#include "cli/DryRunPlan.h"

#include <limits>

DryRunPlan DryRunPlan::compute(const QList<JobPlanner::Job>& jobs, const ProcessingSettings& settings)
{
    DryRunPlan result;
    for (const JobPlanner::Job& job : jobs) {
        Entry entry{job, settings.normalizeLoudness ? job.gainPlan : std::nullopt};
        // A video's tracks, each planned on its own; written track by track, each with its file.
        const bool listsTracks = (settings.normalizeLoudness && job.encoding.isVideo()) || job.everyAudioTrack;
        if (listsTracks && job.item.measurement && (!job.everyAudioTrack || job.item.measurement->tracks.size() > 1)) {
            for (TrackResult track : job.item.measurement->tracks) {
                if (job.everyAudioTrack) {
                    track.outputFileName = job.destination.fileName();
                    for (const JobPlanner::Job::TrackOutput& output : job.trackOutputs) {
                        if (output.track == track.number) {
                            track.outputFileName = output.destination.fileName();
                        }
                    }
                }
                if (!settings.normalizeLoudness) {
                    entry.tracks.append(track);
                    continue;
                }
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
