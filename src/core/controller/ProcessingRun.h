#pragma once

#include "ffmpeg/CancellationToken.h"
#include "files/OutputManifest.h"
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
        std::optional<ProcessingError> error;
        // What the manifest records of an output this job wrote.
        std::optional<ManifestEntry> record = std::nullopt;
    };

    // `manifest`, when given, is the output root's record that up-to-date jobs are skipped by. `unreadableIDs`:
    // files of the batch left out for a failed analysis, counted as failed in its summary.
    ProcessingRun(QList<JobPlanner::Job> jobs, ProcessingSettings settings, CancellationTokenPtr token,
                  std::shared_ptr<const OutputManifest> manifest = nullptr, const QList<QUuid>& unreadableIDs = {});

    const QList<JobPlanner::Job>& jobs() const { return m_jobs; }
    const ProcessingSettings& settings() const { return m_settings; }
    const CancellationTokenPtr& token() const { return m_token; }

    // Renders job `index` on the calling pool thread; every failure comes back as an error.
    Output render(qsizetype index, const LoudnessProcessing& service, const JobProgress& progress = {}) const;
    // The item's result and status after `output`, a failure in the user's words.
    static void apply(const Output& output, AudioFileItem& item);
    // The completion screen's counts over this run's items in `queue`.
    CompletionSummary summarize(const QList<AudioFileItem>& queue) const;

private:
    QList<JobPlanner::Job> m_jobs;
    QSet<QUuid> m_jobIDs;
    QSet<QUuid> m_unreadableIDs;
    ProcessingSettings m_settings;
    CancellationTokenPtr m_token;
    std::shared_ptr<const OutputManifest> m_manifest;
    QString m_outputRoot;
};
