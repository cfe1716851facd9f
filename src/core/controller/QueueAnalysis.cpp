#include "controller/QueueAnalysis.h"

#include "controller/BatchController.h"
#include "controller/ContextPost.h"
#include "controller/JobWindow.h"
#include "controller/RunScheduler.h"

bool QueueAnalysis::isWaiting(const QUuid& id) const
{
    const AudioFileItem* entry = m_c.item(id);
    return m_measuring.contains(id) && entry && entry->status.kind() != ProcessingStatus::Kind::analyzing;
}

void QueueAnalysis::analyze()
{
    QList<AnalysisJob> pending;
    for (const AudioFileItem& entry : m_c.m_queue.items()) {
        if (!entry.measurement && !m_measuring.contains(entry.id)) {
            pending.append({entry.id, entry.sourceURL});
        }
    }
    if (pending.isEmpty()) {
        return;
    }
    m_c.setAnalysisProgress({m_c.m_analysisProgress.done, m_c.m_analysisProgress.total + pending.size()});
    // Waiting until its job starts: only the files being measured say so.
    for (const AnalysisJob& entry : pending) {
        m_measuring.insert(entry.id);
        if (const int row = m_c.rowOf(entry.id); row >= 0) {
            Q_EMIT m_c.queueItemChanged(row);
        }
    }
    m_c.setIsAnalyzing(true);
    run(pending);
}

void QueueAnalysis::run(const QList<AnalysisJob>& pending)
{
    const CancellationTokenPtr token = m_cancellation;
    auto post = std::make_shared<const ContextPost>(&m_c);
    auto begin = [this, pending, token, post, service = m_c.m_services.analysisService,
                  target = m_c.m_settings.effectiveTargetLUFS(),
                  options = AnalysisOptions{m_c.m_settings.dualMono}](qsizetype index) -> JobWindow::Work {
        const AnalysisJob& job = pending.at(index);
        if (m_measuring.contains(job.id)) {
            m_c.setStatus(ProcessingStatus::analyzing(), job.id);
        }
        // Its own token: a run that takes this file over lets it finish while the others stop.
        const CancellationTokenPtr jobToken = makeCancellationToken();
        m_jobs.insert(job.id, jobToken);
        return [this, job, jobToken, service, target, options,
                progress = m_c.itemProgress(job.id, post)]() -> JobWindow::Delivery {
            const AnalysisJob::Answer answer = job.measure(*service, target, jobToken, options, progress);
            return [this, id = job.id, jobToken, answer] {
                m_c.m_queue.mutate(id, [&answer](AudioFileItem& entry) { AnalysisJob::apply(answer, entry); });
                m_measuring.remove(id);
                if (m_jobs.value(id) == jobToken) {
                    m_jobs.remove(id);
                }
                m_c.setAnalysisProgress({m_c.m_analysisProgress.done + 1, m_c.m_analysisProgress.total});
                m_c.m_run->releaseHeldRender(id);
            };
        };
    };
    JobWindow::run(m_c.m_pool, &m_c, m_c.m_maxParallelJobs, token, pending.size(), std::move(begin), [this] {
        if (m_measuring.isEmpty()) {
            end();
        }
    });
}

void QueueAnalysis::cancelJobs(const QSet<QUuid>& kept)
{
    for (auto job = m_jobs.begin(); job != m_jobs.end();) {
        if (kept.contains(job.key())) {
            ++job;
            continue;
        }
        job.value()->cancel();
        job = m_jobs.erase(job);
    }
}

QSet<QUuid> QueueAnalysis::stop(const QSet<QUuid>& handOver)
{
    const bool wasAnalyzing = m_c.m_isAnalyzing;
    m_cancellation->cancel();
    m_cancellation = makeCancellationToken();
    // Measurements already under way for files the run takes are kept for its renders.
    QSet<QUuid> kept;
    for (auto job = m_jobs.cbegin(); job != m_jobs.cend(); ++job) {
        const AudioFileItem* entry = m_c.item(job.key());
        if (handOver.contains(job.key()) && entry && entry->status.kind() == ProcessingStatus::Kind::analyzing) {
            kept.insert(job.key());
        }
    }
    cancelJobs(kept);
    // Items still waiting for a measurement would otherwise spin "analysing" forever.
    const QSet<QUuid> waiting = m_measuring - kept;
    m_measuring = kept;
    for (const QUuid& id : waiting) {
        const AudioFileItem* entry = m_c.item(id);
        if (entry && entry->status.kind() == ProcessingStatus::Kind::analyzing) {
            m_c.setStatus(ProcessingStatus::ready(), id);
        } else if (const int row = m_c.rowOf(id); row >= 0) {
            Q_EMIT m_c.queueItemChanged(row);
        }
    }
    m_c.setIsAnalyzing(false);
    if (wasAnalyzing) {
        Q_EMIT m_c.analysisFinished();
    }
    return kept;
}

void QueueAnalysis::end()
{
    // The jobs of a stopped run still come back: the end was signalled then.
    const bool wasAnalyzing = m_c.m_isAnalyzing;
    m_c.setIsAnalyzing(false);
    m_c.setAnalysisProgress({});
    if (wasAnalyzing) {
        Q_EMIT m_c.analysisFinished();
    }
}

void QueueAnalysis::clear()
{
    m_cancellation->cancel();
    m_cancellation = makeCancellationToken();
    cancelJobs({});
    m_measuring.clear();
}

void QueueAnalysis::forget(const QSet<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        m_measuring.remove(id);
    }
}
