#pragma once

#include "base/CancellationToken.h"
#include "files/RunRecord.h"
#include "loudness/JobPlanner.h"
#include "loudness/LoudnessProcessing.h"
#include "model/AudioFileItem.h"
#include "model/CompletionSummary.h"
#include "model/ProcessingSettings.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

// One processing run: the jobs planned when it started, the settings and the
// token it runs with, and what each job's answer does to its item.
class ProcessingRun {
public:
    // A job's answer: a result, or the error it failed with.
    struct Output {
        QUuid id;
        std::optional<ProcessingResult> result;
        std::optional<JobError> error;
    };

    // `record`, when given, is the output root's record: each output goes into it as it is placed, and with
    // skipUpToDate the jobs it holds as up to date, or another process claimed, are skipped. `unreadableIDs`:
    // files of the batch left out for a failed analysis, counted as failed in its summary. `stampedAtImport`: the
    // run follows its import at once, so what is up to date is decided from the sizes and times the import's
    // folder scan found.
    ProcessingRun(QList<JobPlanner::Job> jobs, ProcessingSettings settings, CancellationTokenPtr token,
                  std::shared_ptr<RunRecord> record = nullptr, const QList<QUuid>& unreadableIDs = {},
                  bool stampedAtImport = false);

    const QList<JobPlanner::Job>& jobs() const { return m_jobs; }
    const ProcessingSettings& settings() const { return m_settings; }
    const CancellationTokenPtr& token() const { return m_token; }
    const std::shared_ptr<RunRecord>& record() const { return m_record; }
    // The folders this run writes into, for tidying before it starts.
    QStringList outputFolders() const;

    // Job `index` as it starts, with the measurement its item got since the run was planned (one under way
    // when it began); the planned job otherwise.
    JobPlanner::Job measuredJob(qsizetype index, const AudioFileItem& item) const;
    // Job `index` of an album planned before all its tracks were measured, as it starts: from `item`, measured
    // now, with the album's gain and what follows from it (the gain plan, the fingerprint); its name as planned.
    JobPlanner::Job albumJob(qsizetype index, const AudioFileItem& item, const std::optional<AlbumGain>& gain) const;
    // Job `index`'s answer when the record holds its output as up to date, decided without reading the source;
    // none when it must render (or skipping is off).
    std::optional<Output> upToDate(qsizetype index) const;
    // The same for `job`, one of this run's as it starts.
    std::optional<Output> upToDate(const JobPlanner::Job& job) const;
    // Renders `job`, one of this run's, on the calling pool thread; every failure comes back as an error.
    // `jobToken`, when given, is the job's own (cancelled with the run's, carrying its engine turn).
    Output render(const JobPlanner::Job& job, const LoudnessProcessing& service, const JobProgress& progress = {},
                  const CancellationTokenPtr& jobToken = nullptr) const;
    // The item's result and status after `output`, a failure in the user's words.
    static void apply(Output output, AudioFileItem& item);
    // The completion screen's counts over this run's items in `queue`.
    CompletionSummary summarize(const QList<AudioFileItem>& queue) const;

private:
    // The folder of `destination` relative to the output root, empty for the root itself.
    QString relativeFolder(const QUrl& destination) const;
    // The job's row when the record holds every output it makes as up to date; `fresh` as RunRecord::upToDate.
    // `source`: the source's size and time when already known for this decision; looked at otherwise.
    std::optional<ProcessingResult> upToDateResultOf(const JobPlanner::Job& job, bool fresh,
                                                     const std::optional<SourceStamp>& source = std::nullopt) const;
    // An earlier output of the job's source that a render to `destination` with `fingerprint` replaces:
    // `destination` then leads to it.
    std::optional<JobPlanner::Job::Replacing> staleOutput(const JobPlanner::Job& job, QUrl& destination,
                                                          const QString& fingerprint) const;

    QList<JobPlanner::Job> m_jobs;
    QSet<QUuid> m_jobIDs;
    QSet<QUuid> m_unreadableIDs;
    ProcessingSettings m_settings;
    CancellationTokenPtr m_token;
    std::shared_ptr<RunRecord> m_record;
    QString m_outputRoot;
    bool m_stampedAtImport = false;
};
