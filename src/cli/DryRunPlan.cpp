#include "cli/DryRunPlan.h"

DryRunPlan DryRunPlan::compute(const QList<JobPlanner::Job>& jobs, const ProcessingSettings& settings)
{
    DryRunPlan result;
    for (const JobPlanner::Job& job : jobs) {
        Entry entry{job, std::nullopt};
        if (settings.normalizeLoudness && job.item.measurement) {
            entry.plan = job.item.albumGain
                             ? NormalizationPlan::withAlbumGain(*job.item.measurement, *job.item.albumGain)
                             : NormalizationPlan::compute(*job.item.measurement, settings.effectiveTargetLUFS(),
                                                          settings.truePeakCeiling, settings.limiterAllowance());
        }
        result.entries.append(entry);
    }
    return result;
}
