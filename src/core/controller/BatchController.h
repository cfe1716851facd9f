#pragma once

#include "controller/BatchControllerServices.h"
#include "controller/QueueStore.h"
#include "files/ImportSummary.h"
#include "loudness/JobPlanner.h"
#include "loudness/JobProgress.h"
#include "model/AudioFileItem.h"
#include "model/CompletionSummary.h"
#include "model/EngineLimits.h"
#include "model/ProcessingSettings.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ContextPost;
class QThreadPool;
class QueueAnalysis;
class RunScheduler;

struct AnalysisProgress {
    qint64 done = 0;
    qint64 total = 0;
    bool operator==(const AnalysisProgress&) const = default;
};

// The application controller: owns the queue, the settings and the runs, and
// reaches every service through its interface. The queue's analysis
// (QueueAnalysis) and the runs (RunScheduler) are its parts. Lives on the GUI
// thread; jobs run on its own thread pool and report back through queued calls.
class BatchController : public QObject {
    Q_OBJECT

public:
    explicit BatchController(BatchControllerServices services, int maxParallelJobs = EngineLimits::defaultJobs,
                             QObject* parent = nullptr);
    ~BatchController() override;

    // Published state.
    const QList<AudioFileItem>& queue() const { return m_queue.items(); }
    const ProcessingSettings& settings() const { return m_settings; }
    const std::optional<QString>& importNotice() const { return m_importNotice; }
    const std::optional<QString>& outputWarning() const { return m_outputWarning; }
    // False while the chosen output folder cannot be written to: Process is then disabled.
    bool isOutputWritable() const { return m_outputWritable; }
    const std::optional<QString>& reportError() const { return m_reportError; }
    qint64 processedCount() const { return m_processedCount; }
    const std::optional<QString>& currentFileName() const { return m_currentFileName; }
    const std::optional<CompletionSummary>& completionSummary() const { return m_completionSummary; }
    bool isAnalyzing() const { return m_isAnalyzing; }
    // Queued for the analysis run, its job not started yet.
    bool isWaitingForAnalysis(const QUuid& id) const;
    AnalysisProgress analysisProgress() const { return m_analysisProgress; }

    int maxParallelJobs() const { return m_maxParallelJobs; }
    const BatchControllerServices& services() const { return m_services; }
    // The window edits the settings in place.
    void setSettings(const ProcessingSettings& settings);

    // Lookup by identity; -1 / nullptr when the item is not in the queue.
    int rowOf(const QUuid& id) const { return m_queue.rowOf(id); }
    const AudioFileItem* item(const QUuid& id) const { return m_queue.item(id); }

    // Derived values, computed on every read.
    qint64 folderCount() const { return m_queue.folderCount(); }
    // The files a run of `selection` takes (the whole queue when none), without those whose analysis failed.
    QList<QUuid> effectiveTargetIDs(const QSet<QUuid>& selection = {}) const;
    // A file whose analysis failed: it shows its reason and is never sent to render.
    static bool isUnreadable(const AudioFileItem& item);
    // The jobs process(selection) would start now: encodings and numbered destinations
    // under the output folder; none without one.
    QList<JobPlanner::Job> plannedJobs(const QSet<QUuid>& selection = {}) const;
    // From process() until its run has wound down, cancelled or not. Once
    // false, the run's jobs have all ended and there is nothing left to cancel.
    bool isProcessingRunActive() const;

    // Queue operations.
    void importURLs(const QList<QUrl>& urls);
    // As importURLs(), without measuring: for a run that starts at once and measures each file in its own job.
    // The next process() decides what is up to date from the sources' sizes and times this import's folder
    // scans found, instead of looking at each source again; so it must follow the import without delay.
    void importUnmeasured(const QList<QUrl>& urls);
    void removeItem(const QUuid& id);
    void removeItems(const QSet<QUuid>& ids);
    void clearQueue();
    // An empty queue without the last run's results.
    void startNewBatch();

    // Runs.
    void analyzeQueue();
    // Runs the files of `selection`, or the whole queue when none.
    void process(const QSet<QUuid>& selection = {});
    void cancelProcessing();

    // Output folder and report.
    // What choosing `folder` in the panel does: set, remembered in the store,
    // checked against the queue. Ignored unless a local folder.
    void setOutputFolder(const QUrl& folder);
    void restoreOutputFolder();
    // Normalises to `spec`'s target and ceiling and checks every output against it; none drops the check.
    void deliverTo(const std::optional<DeliverySpec>& spec);
    // Writes the results to `target`; a failure sets reportError and signals reportExportFailed.
    void exportReportTo(const QUrl& target);

Q_SIGNALS:
    // Row-level queue changes: a table model follows these and never rebuilds
    // for one status. `queueChanged` follows every structural change.
    void queueItemsAboutToBeAppended(int first, int last);
    void queueItemsAppended(int first, int last);
    void queueItemsAboutToBeRemoved(int first, int last);
    void queueItemsRemoved(int first, int last);
    void queueAboutToBeReset();
    void queueReset();
    void queueItemChanged(int row);
    void queueChanged();

    void settingsChanged();
    void importNoticeChanged();
    void outputWarningChanged();
    void reportErrorChanged();
    // Every failed report write, also when its text equals the last one.
    void reportExportFailed(const QString& error);
    void processedCountChanged();
    void currentFileNameChanged();
    void completionSummaryChanged();
    void isAnalyzingChanged();
    void analysisProgressChanged();

    // The analysis has ended: every item it measured has its answer, or it was
    // stopped by process() or clearQueue(). Follows isAnalyzingChanged.
    void analysisFinished();
    // A run has begun: its albums' tracks are measured, or its jobs are about to start.
    void processingStarted();
    // A run that began found no job to start, and ended so.
    void processingFoundNoJobs();
    // A processing run that started jobs has wound down: its results and, unless
    // cancelled, the completion summary are in place.
    void processingFinished(bool cancelled);
    // A report file was written.
    void reportExported(const QUrl& target);
    // How much of one item's analysis or render is done, 0 to 1, while it runs.
    void itemProgressChanged(const QUuid& id, double fraction);

private:
    // The analysis and the runs are parts of the controller: they reach its queue, settings and
    // published state as it does.
    friend class QueueAnalysis;
    friend class RunScheduler;

    void addImported(const QList<QUrl>& urls);
    void noteImport(ImportSummary summary);
    void revalidateOutputFolder();
    void setStatus(const ProcessingStatus& status, const QUuid& id);
    // A job's progress, reported from its pool thread and published here on the controller's.
    JobProgress itemProgress(const QUuid& id, const std::shared_ptr<const ContextPost>& post);

    template <typename T> void publish(T& field, const T& value, void (BatchController::*changed)());
    void setImportNotice(const std::optional<QString>& notice);
    void setOutputWarning(const std::optional<QString>& warning);
    void setReportError(const std::optional<QString>& error);
    void setProcessedCount(qint64 count);
    void setCurrentFileName(const std::optional<QString>& name);
    void setCompletionSummary(const std::optional<CompletionSummary>& summary);
    void setIsAnalyzing(bool analyzing);
    void setAnalysisProgress(AnalysisProgress progress);

    BatchControllerServices m_services;
    int m_maxParallelJobs;

    QueueStore m_queue;
    ProcessingSettings m_settings;
    std::optional<QString> m_importNotice;
    std::optional<QString> m_outputWarning;
    bool m_outputWritable = true;
    // Set by importUnmeasured(), taken by the run that follows it.
    bool m_stampedAtImport = false;
    std::optional<QString> m_reportError;
    qint64 m_processedCount = 0;
    std::optional<QString> m_currentFileName;
    std::optional<CompletionSummary> m_completionSummary;
    bool m_isAnalyzing = false;
    AnalysisProgress m_analysisProgress;

    QThreadPool* m_pool;
    std::unique_ptr<QueueAnalysis> m_analysis;
    std::unique_ptr<RunScheduler> m_run;
};
