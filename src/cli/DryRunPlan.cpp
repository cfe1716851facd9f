/*
 * Pairs each planned job with its gain plan, dropping the gain when loudness normalisation is off.
 */
#include "cli/DryRunPlan.h"

DryRunPlan DryRunPlan::compute(const QList<JobPlanner::Job>& jobs, const ProcessingSettings& settings)
{
    DryRunPlan result;
    for (const JobPlanner::Job& job : jobs) {
        result.entries.append({job, settings.normalizeLoudness ? job.gainPlan : std::nullopt});
    }
    return result;
}
