#pragma once

#include "base/CancellationToken.h"
#include "controller/AnalysisJob.h"
#include "controller/ProcessingRun.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class BatchController;
class RunRecord;
class JobWindow;
class QThreadPool;

// The processing runs, a part of their controller: a run measures its albums' missing tracks,
// renders its planned jobs on the controller's pool, keeps the output folder's record, and ends
// with its summary or cancelled.
class RunScheduler {
public:
    explicit RunScheduler(BatchController& controller);

    // From process() until its run has wound down, cancelled or not.
    bool isActive() const { return m_active; }
    void process(const QSet<QUuid>& selection);
    void cancel();
    // Starts the render that waited for `id`'s measurement, if one did.
    void releaseHeldRender(const QUuid& id);
    // The controller is going: the run's jobs stop, then the record's last flush is awaited.
    void stopForGood();
    void waitForRecord();

private:
    // The targets left out for a failed analysis: reported with the run, never rendered.
    QList<QUuid> unreadableTargetIDs() const;
    void start();
    void measureAlbumTracks(const QList<AnalysisJob>& pending);
    // Renders each album once its own tracks are measured while later albums are still measured, where the
    // names the jobs get cannot depend on which files end up rendered; false, doing nothing, otherwise.
    bool renderAlbumsAsMeasured(const QList<AnalysisJob>& pending);
    void renderPlannedJobs();
    // `pending`: album tracks measured within the run's window, after the jobs (see renderAlbumsAsMeasured).
    void renderJobs(QList<JobPlanner::Job> jobs, const QList<AnalysisJob>& pending, std::shared_ptr<RunRecord> record);
    // The output folder's record for a run, read when it skips what is up to date; none in tag mode.
    std::shared_ptr<RunRecord> openRecord() const;
    // The answers of the jobs that are neither held nor gated whose outputs the record holds as up to date, by
    // index, decided together on a few threads as the run starts (each decision looks at files on the disk).
    std::vector<std::unique_ptr<ProcessingRun::Output>>
    decideUpToDate(const ProcessingRun& run, const QSet<qsizetype>& held, const QSet<qsizetype>& gated) const;
    void albumTrackMeasured(const std::shared_ptr<const ProcessingRun>& run, const QString& album);
    void finishJob(ProcessingRun::Output output);
    void end(const std::shared_ptr<const ProcessingRun>& run);
    void complete(const ProcessingRun& run, const std::optional<QString>& recordProblem);

    BatchController& m_c;
    bool m_active = false;
    // What the run in progress was asked to take.
    QSet<QUuid> m_runSelection;
    CancellationTokenPtr m_cancellation = makeCancellationToken();
    // Measurements under way that process() handed to the run it starts.
    QSet<QUuid> m_handedOver;
    // The run's renders that wait for a measurement, by item, with their job's index.
    QHash<QUuid, qsizetype> m_heldRenders;
    // The run's files whose render has started and not come back.
    QSet<QUuid> m_renderingIDs;
    // Albums planned before all their tracks were measured: tracks still to measure, jobs by index, and the gain
    // each got once they all were (none when no track could be measured).
    struct LateAlbum {
        int tracksLeft = 0;
        QList<qsizetype> jobs;
        std::optional<AlbumGain> gain;
    };
    QHash<QString, LateAlbum> m_lateAlbums;
    // The album of each job of a late album, by index.
    QHash<qsizetype, QString> m_lateJobs;
    // Kept while the run lasts: a window whose jobs all wait has no running job to keep it.
    std::shared_ptr<JobWindow> m_renderWindow;
    // The run record's tidying at the start and its flush at the end: off the controller's thread, one at a time.
    QThreadPool* m_recordWriter;
};
