#pragma once

#include "base/CancellationToken.h"
#include "controller/AnalysisJob.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

class BatchController;

// The queue's analysis, a part of its controller: every file without a measurement is measured,
// one job each on the controller's pool, and a run may stop it or take over the jobs it needs.
class QueueAnalysis {
public:
    explicit QueueAnalysis(BatchController& controller)
        : m_c(controller)
    {
    }

    // Queued for the analysis, its job not started yet.
    bool isWaiting(const QUuid& id) const;
    // Queued or being measured.
    bool isMeasuring(const QUuid& id) const { return m_measuring.contains(id); }
    bool hasJob(const QUuid& id) const { return m_jobs.contains(id); }
    // The token that stops the job measuring `id` alone; none without a job.
    CancellationTokenPtr job(const QUuid& id) const { return m_jobs.value(id); }

    void analyze();
    // Stops the analysis but for the jobs already measuring files of `handOver`; those it keeps.
    QSet<QUuid> stop(const QSet<QUuid>& handOver = {});
    // Stops every job and forgets every file, without a word to the queue.
    void clear();
    // Removed files are measured no more.
    void forget(const QSet<QUuid>& ids);

private:
    void run(const QList<AnalysisJob>& pending);
    // Cancels every analysis job not in `kept`.
    void cancelJobs(const QSet<QUuid>& kept);
    void end();

    BatchController& m_c;
    CancellationTokenPtr m_cancellation = makeCancellationToken();
    QSet<QUuid> m_measuring;
    // The running jobs, each with the token that stops it alone.
    QHash<QUuid, CancellationTokenPtr> m_jobs;
};
