#include "controller/BatchController.h"

#include "controller/ContextPost.h"
#include "controller/QueueAnalysis.h"
#include "controller/RunScheduler.h"
#include "files/ReportFileWriter.h"
#include "text/L.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>

BatchController::BatchController(BatchControllerServices services, int maxParallelJobs, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_maxParallelJobs(std::max(1, maxParallelJobs))
    , m_pool(new QThreadPool(this))
    , m_analysis(std::make_unique<QueueAnalysis>(*this))
    , m_run(std::make_unique<RunScheduler>(*this))
{
    connect(&m_queue, &QueueStore::itemsAboutToBeAppended, this, &BatchController::queueItemsAboutToBeAppended);
    connect(&m_queue, &QueueStore::itemsAppended, this, &BatchController::queueItemsAppended);
    connect(&m_queue, &QueueStore::itemsAboutToBeRemoved, this, &BatchController::queueItemsAboutToBeRemoved);
    connect(&m_queue, &QueueStore::itemsRemoved, this, &BatchController::queueItemsRemoved);
    connect(&m_queue, &QueueStore::aboutToBeReset, this, &BatchController::queueAboutToBeReset);
    connect(&m_queue, &QueueStore::wasReset, this, &BatchController::queueReset);
    connect(&m_queue, &QueueStore::itemChanged, this, &BatchController::queueItemChanged);
    connect(&m_queue, &QueueStore::changed, this, &BatchController::queueChanged);
    // Each job blocks its thread on its engine: leave room for a full processing
    // window plus several overlapping analysis runs whatever the core count.
    m_pool->setMaxThreadCount(std::max(32, 8 * m_maxParallelJobs));
}

BatchController::~BatchController()
{
    // Jobs post their results to this object; let them end before it goes.
    m_analysis->clear();
    m_run->stopForGood();
    m_pool->waitForDone();
    m_run->waitForRecord();
}

QList<QUuid> BatchController::effectiveTargetIDs(const QSet<QUuid>& selection) const
{
    QList<QUuid> selected;
    QList<QUuid> all;
    all.reserve(m_queue.items().size());
    bool anySelected = false;
    for (const AudioFileItem& entry : m_queue.items()) {
        const bool isSelected = selection.contains(entry.id);
        anySelected = anySelected || isSelected;
        if (isUnreadable(entry)) {
            continue;
        }
        all.append(entry.id);
        if (isSelected) {
            selected.append(entry.id);
        }
    }
    return anySelected ? selected : all;
}

// All three conditions count. A file whose analysis ended because the engine stopped or was
// missing also has an analysisError, but AnalysisJob::apply() does not mark it failed, so it
// remains a target.
bool BatchController::isUnreadable(const AudioFileItem& item)
{
    return !item.measurement && item.analysisError && item.status.kind() == ProcessingStatus::Kind::failed;
}

void BatchController::setSettings(const ProcessingSettings& settings)
{
    if (settings == m_settings) {
        return;
    }
    const bool hearingChanged = settings.dualMono != m_settings.dualMono;
    m_settings = settings;
    Q_EMIT settingsChanged();
    // A mono file heard on two speakers measures 3 dB louder: what the queue shows must follow.
    if (hearingChanged && !m_run->isActive()) {
        QList<QUuid> stale;
        for (const AudioFileItem& entry : m_queue.items()) {
            if (entry.measurement && entry.measuredDualMono != m_settings.dualMono &&
                !m_analysis->isMeasuring(entry.id)) {
                stale.append(entry.id);
            }
        }
        for (const QUuid& id : stale) {
            m_queue.mutate(id, [](AudioFileItem& entry) {
                entry.measurement.reset();
                entry.measuredLUFS.reset();
            });
        }
        analyzeQueue();
    }
}

void BatchController::importURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) {
        return;
    }
    addImported(urls);
    m_stampedAtImport = false;
    analyzeQueue();
}

void BatchController::importUnmeasured(const QList<QUrl>& urls)
{
    if (!urls.isEmpty()) {
        addImported(urls);
        m_stampedAtImport = true;
    }
}

void BatchController::addImported(const QList<QUrl>& urls)
{
    // An earlier run's outputs are never imported again (an output folder inside a dropped one, or the same).
    const QString outputRoot = m_settings.outputFolderURL ? m_settings.outputFolderURL->toLocalFile() : QString();
    noteImport(m_services.importService->importURLs(urls, queue(), outputRoot));
    revalidateOutputFolder();
}

void BatchController::noteImport(ImportSummary summary)
{
    const qsizetype added = summary.items.size();
    m_queue.append(std::move(summary.items));
    std::optional<QString> notice =
        L::importNotice(added, summary.duplicateCount, summary.unsupportedCount, summary.skippedNames);
    // What was left out, and why, after the counts.
    QStringList parts = notice ? QStringList{*notice} : QStringList{};
    if (!summary.earlierOutputs.isEmpty()) {
        parts.append(L::earlierOutputsLeftOut(summary.earlierOutputs));
    }
    if (!summary.unreadableFolders.isEmpty()) {
        parts.append(L::unreadableFolders(summary.unreadableFolders));
    }
    setImportNotice(parts.isEmpty() ? std::nullopt : std::optional(parts.join(QStringLiteral(" \u00B7 "))));
}

void BatchController::removeItem(const QUuid& id)
{
    removeItems({id});
}

void BatchController::removeItems(const QSet<QUuid>& ids)
{
    m_queue.removeWhere([&ids](const AudioFileItem& entry) { return ids.contains(entry.id); });
    m_analysis->forget(ids);
    revalidateOutputFolder();
}

void BatchController::clearQueue()
{
    const bool wasAnalyzing = m_isAnalyzing;
    m_analysis->clear();
    setIsAnalyzing(false);
    setAnalysisProgress({});

    m_queue.reset({});
    setImportNotice(std::nullopt);
    revalidateOutputFolder();
    if (wasAnalyzing) {
        Q_EMIT analysisFinished();
    }
}

void BatchController::startNewBatch()
{
    clearQueue();
    setCompletionSummary(std::nullopt);
    setProcessedCount(0);
}

bool BatchController::isWaitingForAnalysis(const QUuid& id) const
{
    return m_analysis->isWaiting(id);
}

bool BatchController::isProcessingRunActive() const
{
    return m_run->isActive();
}

void BatchController::analyzeQueue()
{
    m_analysis->analyze();
}

void BatchController::process(const QSet<QUuid>& selection)
{
    m_run->process(selection);
}

void BatchController::cancelProcessing()
{
    m_run->cancel();
}

JobProgress BatchController::itemProgress(const QUuid& id, const std::shared_ptr<const ContextPost>& post)
{
    // Whole percents only: the engine reports every 65,536 frames, a job's passes may overlap in time.
    auto published = std::make_shared<std::atomic<int>>(-1);
    // Called on worker threads, hence the atomic counter and the posted signal. The counter is
    // shared by all copies of this function and starts at -1, so 0 percent is reported too. After
    // 0.421, a fraction of 0.429 is also 42 percent and is dropped.
    return [this, id, post, published](double fraction) {
        const int percent = std::clamp(int(fraction * 100), 0, 100);
        if (published->exchange(percent) == percent) {
            return;
        }
        post->post([this, id, fraction] { Q_EMIT itemProgressChanged(id, std::clamp(fraction, 0.0, 1.0)); });
    };
}

void BatchController::setStatus(const ProcessingStatus& status, const QUuid& id)
{
    m_queue.mutate(id, [&status](AudioFileItem& entry) { entry.status = status; });
}

QList<JobPlanner::Job> BatchController::plannedJobs(const QSet<QUuid>& selection) const
{
    if (m_settings.writeTags) {
        return JobPlanner::planTags(queue(), effectiveTargetIDs(selection), m_settings);
    }
    if (!m_settings.outputFolderURL) {
        return {};
    }
    return JobPlanner::plan(queue(), effectiveTargetIDs(selection), m_settings, *m_settings.outputFolderURL,
                            *m_services.outputPathService);
}

void BatchController::setOutputFolder(const QUrl& folder)
{
    if (!folder.isLocalFile()) {
        return;
    }
    // Changed in a copy, because setSettings() compares with m_settings: a field written there
    // directly would look unchanged and send no signal.
    ProcessingSettings settings = m_settings;
    settings.outputFolderURL = folder;
    setSettings(settings);
    m_services.folderStore->save(folder);
    revalidateOutputFolder();
}

void BatchController::restoreOutputFolder()
{
    // A folder that is already set wins over the remembered one. A restored folder is not saved
    // again, since it came from the store.
    if (m_settings.outputFolderURL) {
        return;
    }
    const std::optional<QUrl> folder = m_services.folderStore->restore();
    if (!folder) {
        return;
    }
    ProcessingSettings settings = m_settings;
    settings.outputFolderURL = *folder;
    setSettings(settings);
}

void BatchController::revalidateOutputFolder()
{
    if (!m_settings.outputFolderURL) {
        // Without a folder there is nothing to object to, so the flag goes back to true;
        // canProcess() asks separately whether a folder is set.
        m_outputWritable = true;
        setOutputWarning(std::nullopt);
        return;
    }
    const bool wasWritable = m_outputWritable;
    m_outputWritable = m_services.outputPathService->canWriteTo(*m_settings.outputFolderURL);
    QList<QUrl> sources;
    sources.reserve(m_queue.items().size());
    for (const AudioFileItem& entry : m_queue.items()) {
        sources.append(entry.sourceURL);
    }
    setOutputWarning(m_services.outputPathService->outputFolderWarning(*m_settings.outputFolderURL, sources));
    // Process follows the folder's writability even when the warning's text stays the same.
    if (m_outputWritable != wasWritable) {
        Q_EMIT outputWarningChanged();
    }
}

// Takes over from the spec what the settings can express and publishes it in one setSettings()
// call. No spec clears only deliverySpec: the target, ceiling and sample rate set by an earlier
// one remain.
void BatchController::deliverTo(const std::optional<DeliverySpec>& spec)
{
    ProcessingSettings settings = m_settings;
    settings.deliverySpec = spec;
    if (spec && spec->integrated) {
        if (const auto custom = LoudnessPreset::withId(QStringLiteral("custom"))) {
            settings.selectedPreset = *custom;
        }
        // Only the setting is limited to the engine's range. The spec keeps its own number, so a
        // value beyond that range is rendered at the nearest limit.
        settings.customTargetLUFS =
            std::clamp(spec->integrated->target, EngineLimits::minTargetLUFS, EngineLimits::maxTargetLUFS);
    }
    if (spec && spec->truePeakMax) {
        settings.truePeakCeiling =
            std::clamp(*spec->truePeakMax, EngineLimits::minCeilingDBTP, EngineLimits::maxCeilingDBTP);
    }
    // A rate the output can be given is given; any other is left for the verdict to report.
    if (spec && spec->sampleRate == 44100) {
        settings.sampleRateMode = SampleRateMode::rate44100;
    } else if (spec && spec->sampleRate == 48000) {
        settings.sampleRateMode = SampleRateMode::rate48000;
    }
    setSettings(settings);
}

void BatchController::exportReportTo(const QUrl& target)
{
    QList<ProcessingResult> results;
    for (const AudioFileItem& entry : m_queue.items()) {
        if (entry.result) {
            results.append(*entry.result);
        }
    }
    if (results.isEmpty()) {
        return;
    }
    const bool html =
        m_services.qcReportMaker && target.fileName().endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
    const QString text = html ? m_services.qcReportMaker->makeHTML(m_queue.items(), m_settings)
                              : m_services.csvReportService->makeCSV(results);
    if (const auto reason = ReportFileWriter::write(target, text)) {
        const QString error = L::reportNotSaved(*reason);
        setReportError(error);
        Q_EMIT reportExportFailed(error);
        return;
    }
    Q_EMIT reportExported(target);
}

// Each published field signals only a change, after it has been made.
template <typename T> void BatchController::publish(T& field, const T& value, void (BatchController::*changed)())
{
    // Setting an equal value is silent, so the setters can be called without checking first, as
    // clearQueue() does. The field is written before the signal, so a slot that reads it back gets
    // the new value.
    if (!(field == value)) {
        field = value;
        Q_EMIT(this->*changed)();
    }
}

void BatchController::setImportNotice(const std::optional<QString>& notice)
{
    publish(m_importNotice, notice, &BatchController::importNoticeChanged);
}

void BatchController::setOutputWarning(const std::optional<QString>& warning)
{
    publish(m_outputWarning, warning, &BatchController::outputWarningChanged);
}

void BatchController::setReportError(const std::optional<QString>& error)
{
    publish(m_reportError, error, &BatchController::reportErrorChanged);
}

void BatchController::setProcessedCount(qint64 count)
{
    publish(m_processedCount, count, &BatchController::processedCountChanged);
}

void BatchController::setCurrentFileName(const std::optional<QString>& name)
{
    publish(m_currentFileName, name, &BatchController::currentFileNameChanged);
}

void BatchController::setCompletionSummary(const std::optional<CompletionSummary>& summary)
{
    publish(m_completionSummary, summary, &BatchController::completionSummaryChanged);
}

void BatchController::setIsAnalyzing(bool analyzing)
{
    publish(m_isAnalyzing, analyzing, &BatchController::isAnalyzingChanged);
}

void BatchController::setAnalysisProgress(AnalysisProgress progress)
{
    // The done and total counts are published as one value, so a listener never sees a new count
    // beside an old total.
    publish(m_analysisProgress, progress, &BatchController::analysisProgressChanged);
}
