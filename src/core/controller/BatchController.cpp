#include "controller/BatchController.h"

#include "controller/ContextPost.h"
#include "controller/JobWindow.h"
#include "controller/ProcessingRun.h"
#include "files/ReportFileWriter.h"
#include "files/RunRecord.h"
#include "loudness/AlbumPlanner.h"
#include "text/L.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <utility>

BatchController::BatchController(BatchControllerServices services, int maxParallelJobs, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_maxParallelJobs(std::max(1, maxParallelJobs))
    , m_pool(new QThreadPool(this))
    , m_recordWriter(new QThreadPool(this))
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
    m_recordWriter->setMaxThreadCount(1);
}

BatchController::~BatchController()
{
    // Jobs post their results to this object; let them end before it goes.
    m_analysisCancellation->cancel();
    cancelAnalysisJobs({});
    m_processingCancellation->cancel();
    m_pool->waitForDone();
    // Bounded: the writer flushes a file and never waits on a lock.
    m_recordWriter->waitForDone();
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

bool BatchController::isUnreadable(const AudioFileItem& item)
{
    return !item.measurement && item.analysisError && item.status.kind() == ProcessingStatus::Kind::failed;
}

// The targets left out for a failed analysis: reported with the run, never rendered.
QList<QUuid> BatchController::unreadableTargetIDs() const
{
    QList<QUuid> ids;
    for (const AudioFileItem& entry : m_queue.items()) {
        if (isUnreadable(entry) && (m_runSelection.isEmpty() || m_runSelection.contains(entry.id))) {
            ids.append(entry.id);
        }
    }
    return ids;
}

bool BatchController::isWaitingForAnalysis(const QUuid& id) const
{
    const AudioFileItem* entry = item(id);
    return m_analyzingIDs.contains(id) && entry && entry->status.kind() != ProcessingStatus::Kind::analyzing;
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
    if (hearingChanged && !m_processingRunActive) {
        QList<QUuid> stale;
        for (const AudioFileItem& entry : m_queue.items()) {
            if (entry.measurement && entry.measuredDualMono != m_settings.dualMono &&
                !m_analyzingIDs.contains(entry.id)) {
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
    analyzeQueue();
}

void BatchController::importUnmeasured(const QList<QUrl>& urls)
{
    if (!urls.isEmpty()) {
        addImported(urls);
    }
}

void BatchController::addImported(const QList<QUrl>& urls)
{
    // An earlier run's outputs are never imported again (an output folder inside a dropped one, or the same).
    const QString outputRoot = m_settings.outputFolderURL ? m_settings.outputFolderURL->toLocalFile() : QString();
    noteImport(m_services.importService->importURLs(urls, queue(), outputRoot));
    revalidateOutputFolder();
}

void BatchController::noteImport(const ImportSummary& summary)
{
    m_queue.append(summary.items);
    std::optional<QString> notice =
        L::importNotice(summary.items.size(), summary.duplicateCount, summary.unsupportedCount, summary.skippedNames);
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
    for (const QUuid& id : ids) {
        m_analyzingIDs.remove(id);
    }
    revalidateOutputFolder();
}

void BatchController::clearQueue()
{
    const bool wasAnalyzing = m_isAnalyzing;
    m_analysisCancellation->cancel();
    m_analysisCancellation = makeCancellationToken();
    cancelAnalysisJobs({});
    m_analyzingIDs.clear();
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

void BatchController::analyzeQueue()
{
    QList<AnalysisJob> pending;
    for (const AudioFileItem& entry : m_queue.items()) {
        if (!entry.measurement && !m_analyzingIDs.contains(entry.id)) {
            pending.append({entry.id, entry.sourceURL});
        }
    }
    if (pending.isEmpty()) {
        return;
    }
    setAnalysisProgress({m_analysisProgress.done, m_analysisProgress.total + pending.size()});
    // Waiting until its job starts: only the files being measured say so.
    for (const AnalysisJob& entry : pending) {
        m_analyzingIDs.insert(entry.id);
        if (const int row = rowOf(entry.id); row >= 0) {
            Q_EMIT queueItemChanged(row);
        }
    }
    setIsAnalyzing(true);
    runAnalysis(pending);
}

void BatchController::runAnalysis(const QList<AnalysisJob>& pending)
{
    const CancellationTokenPtr token = m_analysisCancellation;
    auto post = std::make_shared<const ContextPost>(this);
    auto begin = [this, pending, token, post, service = m_services.analysisService,
                  target = m_settings.effectiveTargetLUFS(),
                  options = AnalysisOptions{m_settings.dualMono}](qsizetype index) -> JobWindow::Work {
        const AnalysisJob& job = pending.at(index);
        if (m_analyzingIDs.contains(job.id)) {
            setStatus(ProcessingStatus::analyzing(), job.id);
        }
        // Its own token: a run that takes this file over lets it finish while the others stop.
        const CancellationTokenPtr jobToken = makeCancellationToken();
        m_analysisJobs.insert(job.id, jobToken);
        return [this, job, jobToken, service, target, options,
                progress = itemProgress(job.id, post)]() -> JobWindow::Delivery {
            const AnalysisJob::Answer answer = job.measure(*service, target, jobToken, options, progress);
            return [this, id = job.id, jobToken, answer] {
                m_queue.mutate(id, [&answer](AudioFileItem& entry) { AnalysisJob::apply(answer, entry); });
                m_analyzingIDs.remove(id);
                if (m_analysisJobs.value(id) == jobToken) {
                    m_analysisJobs.remove(id);
                }
                setAnalysisProgress({m_analysisProgress.done + 1, m_analysisProgress.total});
                releaseHeldRender(id);
            };
        };
    };
    JobWindow::run(m_pool, this, m_maxParallelJobs, token, pending.size(), std::move(begin), [this] {
        if (m_analyzingIDs.isEmpty()) {
            endAnalysis();
        }
    });
}

JobProgress BatchController::itemProgress(const QUuid& id, const std::shared_ptr<const ContextPost>& post)
{
    // Whole percents only: the engine reports every 65,536 frames, a job's passes may overlap in time.
    auto published = std::make_shared<std::atomic<int>>(-1);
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

void BatchController::cancelAnalysisJobs(const QSet<QUuid>& kept)
{
    for (auto job = m_analysisJobs.begin(); job != m_analysisJobs.end();) {
        if (kept.contains(job.key())) {
            ++job;
            continue;
        }
        job.value()->cancel();
        job = m_analysisJobs.erase(job);
    }
}

QSet<QUuid> BatchController::stopAnalysis(const QSet<QUuid>& handOver)
{
    const bool wasAnalyzing = m_isAnalyzing;
    m_analysisCancellation->cancel();
    m_analysisCancellation = makeCancellationToken();
    // Measurements already under way for files the run takes are kept for its renders.
    QSet<QUuid> kept;
    for (auto job = m_analysisJobs.cbegin(); job != m_analysisJobs.cend(); ++job) {
        const AudioFileItem* entry = item(job.key());
        if (handOver.contains(job.key()) && entry && entry->status.kind() == ProcessingStatus::Kind::analyzing) {
            kept.insert(job.key());
        }
    }
    cancelAnalysisJobs(kept);
    // Items still waiting for a measurement would otherwise spin "analysing" forever.
    const QSet<QUuid> waiting = m_analyzingIDs - kept;
    m_analyzingIDs = kept;
    for (const QUuid& id : waiting) {
        const AudioFileItem* entry = item(id);
        if (entry && entry->status.kind() == ProcessingStatus::Kind::analyzing) {
            setStatus(ProcessingStatus::ready(), id);
        } else if (const int row = rowOf(id); row >= 0) {
            Q_EMIT queueItemChanged(row);
        }
    }
    setIsAnalyzing(false);
    if (wasAnalyzing) {
        Q_EMIT analysisFinished();
    }
    return kept;
}

void BatchController::endAnalysis()
{
    // The jobs of a stopped run still come back: the end was signalled then.
    const bool wasAnalyzing = m_isAnalyzing;
    setIsAnalyzing(false);
    setAnalysisProgress({});
    if (wasAnalyzing) {
        Q_EMIT analysisFinished();
    }
}

void BatchController::process(const QSet<QUuid>& selection)
{
    // Tag mode writes into the sources: it needs no output folder.
    if (effectiveTargetIDs(selection).isEmpty() || (!m_settings.outputFolderURL && !m_settings.writeTags) ||
        m_processingRunActive) {
        return;
    }
    // Looked at again now: every file would fail in a folder that cannot be written.
    revalidateOutputFolder();
    if (!m_outputWritable) {
        return;
    }
    // Outside album mode a file's render needs only its own measurement: one under way is awaited, not redone.
    QSet<QUuid> handOver;
    if (m_settings.normalizeLoudness && !m_settings.writeTags && m_settings.albumMode == AlbumMode::off) {
        const QList<QUuid> targets = effectiveTargetIDs(selection);
        handOver = QSet<QUuid>(targets.cbegin(), targets.cend());
    }
    m_handedOver = stopAnalysis(handOver);
    m_processingCancellation = makeCancellationToken();
    m_processingRunActive = true;
    m_runSelection = selection;
    runProcessing();
}

void BatchController::runProcessing()
{
    // An album is planned from all its tracks: any still unmeasured are measured before the first render.
    if ((m_settings.normalizeLoudness || m_settings.writeTags) && m_settings.albumMode != AlbumMode::off) {
        const QList<QUuid> targetIDs = effectiveTargetIDs(m_runSelection);
        const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
        QList<AnalysisJob> pending;
        for (const AudioFileItem& entry : m_queue.items()) {
            if (targets.contains(entry.id) && !AlbumPlanner::hasCurrentMeasurement(entry, m_settings)) {
                pending.append({entry.id, entry.sourceURL});
            }
        }
        if (!pending.isEmpty()) {
            measureAlbumTracks(pending);
            return;
        }
    }
    renderPlannedJobs();
}

void BatchController::measureAlbumTracks(const QList<AnalysisJob>& pending)
{
    Q_EMIT processingStarted();
    setProcessedCount(0);
    setCurrentFileName(std::nullopt);
    setCompletionSummary(std::nullopt);
    const CancellationTokenPtr token = m_processingCancellation;
    auto begin = [this, pending, token, service = m_services.analysisService, target = m_settings.effectiveTargetLUFS(),
                  options = AnalysisOptions{m_settings.dualMono}](qsizetype index) -> JobWindow::Work {
        setStatus(ProcessingStatus::analyzing(), pending.at(index).id);
        return [this, job = pending.at(index), token, service, target, options]() -> JobWindow::Delivery {
            const auto measurement = job.measure(*service, target, token, options);
            return [this, id = job.id, measurement] {
                m_queue.mutate(id, [&measurement](AudioFileItem& entry) { AnalysisJob::apply(measurement, entry); });
            };
        };
    };
    JobWindow::run(m_pool, this, m_maxParallelJobs, token, pending.size(), std::move(begin), [this, token] {
        if (token->isCancelled()) {
            m_processingRunActive = false;
            Q_EMIT processingFinished(true);
            return;
        }
        renderPlannedJobs();
    });
}

void BatchController::renderPlannedJobs()
{
    std::shared_ptr<RunRecord> record;
    // Tag mode writes into the sources: no output folder's record takes part.
    if (m_settings.outputFolderURL && !m_settings.writeTags) {
        record = std::make_shared<RunRecord>(m_settings.outputFolderURL->toLocalFile(), m_settings.skipUpToDate);
    }
    auto run = std::make_shared<const ProcessingRun>(plannedJobs(m_runSelection), m_settings, m_processingCancellation,
                                                     std::move(record), unreadableTargetIDs());
    Q_EMIT processingStarted();
    setProcessedCount(0);
    setCurrentFileName(std::nullopt);
    setCompletionSummary(std::nullopt);
    const QSet<QUuid> handedOver = std::exchange(m_handedOver, {});
    QSet<qsizetype> held;
    m_heldRenders.clear();
    m_renderingIDs.clear();
    for (qsizetype index = 0; index < run->jobs().size(); ++index) {
        const QUuid id = run->jobs().at(index).item.id;
        if (handedOver.contains(id) && m_analysisJobs.contains(id)) {
            // Still being measured: it starts when its measurement arrives.
            held.insert(index);
            m_heldRenders.insert(id, index);
            continue;
        }
        // Details of an earlier failure would describe a run that is over.
        m_queue.mutate(id, [](AudioFileItem& entry) {
            entry.status = ProcessingStatus::ready();
            entry.result.reset();
            entry.errorDetails.reset();
        });
    }
    if (run->jobs().isEmpty()) {
        m_processingRunActive = false;
        Q_EMIT processingFoundNoJobs();
        return;
    }
    // A record that cannot be read would make every skip a guess: nothing is rendered, and it stays as it is.
    if (run->record() && m_settings.skipUpToDate && run->record()->damage()) {
        m_processingRunActive = false;
        setOutputWarning(L::runRecordUnreadable(run->record()->snapshotPath(), *run->record()->damage()));
        Q_EMIT processingFinished(true);
        return;
    }
    if (run->record()) {
        m_recordWriter->start([record = run->record(), folders = run->outputFolders()] { record->tidy(folders); });
    }

    auto post = std::make_shared<const ContextPost>(this);
    const LoudnessProcessingPtr service =
        m_settings.writeTags && m_services.taggingService ? m_services.taggingService : m_services.processingService;
    auto begin = [this, run, post, service](qsizetype index) -> JobWindow::Work {
        const QUuid id = run->jobs().at(index).item.id;
        const AudioFileItem* entry = item(id);
        JobPlanner::Job job = entry ? run->measuredJob(index, *entry) : run->jobs().at(index);
        setStatus(ProcessingStatus::processing(), id);
        m_renderingIDs.insert(id);
        return [this, run, service, job = std::move(job), progress = itemProgress(id, post)]() -> JobWindow::Delivery {
            return [this, output = run->render(job, *service, progress)] { finishProcessingJob(output); };
        };
    };
    // An output the record holds as up to date is settled here, without a trip to the pool.
    JobWindow::Settle settle;
    if (run->record() && m_settings.skipUpToDate) {
        settle = [this, run](qsizetype index) -> JobWindow::Delivery {
            if (std::optional<ProcessingRun::Output> output = run->upToDate(index)) {
                return [this, output = std::move(*output)] { finishProcessingJob(output); };
            }
            return {};
        };
    }
    m_renderWindow = JobWindow::run(
        m_pool, this, m_maxParallelJobs, run->token(), run->jobs().size(), std::move(begin),
        [this, run] { endProcessing(run); }, held, std::move(settle));
}

void BatchController::releaseHeldRender(const QUuid& id)
{
    const auto held = m_heldRenders.constFind(id);
    if (held == m_heldRenders.cend()) {
        return;
    }
    const qsizetype index = *held;
    m_heldRenders.erase(held);
    if (const std::shared_ptr<JobWindow> window = m_renderWindow) {
        window->release(index);
    }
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

void BatchController::finishProcessingJob(const ProcessingRun::Output& output)
{
    m_queue.mutate(output.id, [&output](AudioFileItem& entry) { ProcessingRun::apply(output, entry); });
    setProcessedCount(m_processedCount + 1);
    m_renderingIDs.remove(output.id);
    // The earliest in the queue of those still rendering; only they are looked at, not the whole queue.
    const AudioFileItem* busy = nullptr;
    for (const QUuid& id : std::as_const(m_renderingIDs)) {
        const AudioFileItem* entry = item(id);
        if (entry && entry->status.kind() == ProcessingStatus::Kind::processing &&
            (!busy || rowOf(id) < rowOf(busy->id))) {
            busy = entry;
        }
    }
    if (busy) {
        setCurrentFileName(busy->fileName());
    }
}

void BatchController::endProcessing(const std::shared_ptr<const ProcessingRun>& run)
{
    m_renderWindow.reset();
    m_heldRenders.clear();
    if (!run->record()) {
        completeProcessing(*run, std::nullopt);
        return;
    }
    // The run ends once its record is on the disk; the flush happens on the writer's thread, never here.
    auto post = std::make_shared<const ContextPost>(this);
    m_recordWriter->start([this, post, run] {
        const std::optional<QString> problem = run->record()->finish();
        post->post([this, run, problem] { completeProcessing(*run, problem); });
    });
}

void BatchController::completeProcessing(const ProcessingRun& run, const std::optional<QString>& recordProblem)
{
    m_processingRunActive = false;
    if (run.token()->isCancelled()) {
        setCurrentFileName(std::nullopt);
        Q_EMIT processingFinished(true);
        return;
    }
    CompletionSummary summary = run.summarize(queue());
    if (recordProblem) {
        summary.recordProblem = L::runRecordNotWritten(*recordProblem);
    }
    setCompletionSummary(summary);
    Q_EMIT processingFinished(false);
}

void BatchController::cancelProcessing()
{
    // Once the last job has ended there is nothing to cancel: the run waits for its support panel.
    if (!m_processingRunActive) {
        return;
    }
    m_processingCancellation->cancel();
    // The measurements its held renders wait for stop too; each then gives up its slot.
    for (auto held = m_heldRenders.cbegin(); held != m_heldRenders.cend(); ++held) {
        if (const CancellationTokenPtr token = m_analysisJobs.value(held.key())) {
            token->cancel();
        }
    }
    setCurrentFileName(std::nullopt);
}

void BatchController::setOutputFolder(const QUrl& folder)
{
    if (!folder.isLocalFile()) {
        return;
    }
    ProcessingSettings settings = m_settings;
    settings.outputFolderURL = folder;
    setSettings(settings);
    m_services.folderStore->save(folder);
    revalidateOutputFolder();
}

void BatchController::restoreOutputFolder()
{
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

void BatchController::deliverTo(const std::optional<DeliverySpec>& spec)
{
    ProcessingSettings settings = m_settings;
    settings.deliverySpec = spec;
    if (spec && spec->integrated) {
        if (const auto custom = LoudnessPreset::withId(QStringLiteral("custom"))) {
            settings.selectedPreset = *custom;
        }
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
        const QString error = QStringLiteral("Could not save the report: ") + *reason;
        setReportError(error);
        Q_EMIT reportExportFailed(error);
        return;
    }
    Q_EMIT reportExported(target);
}

// Each published field signals only a change, after it has been made.
template <typename T> void BatchController::publish(T& field, const T& value, void (BatchController::*changed)())
{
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
    publish(m_analysisProgress, progress, &BatchController::analysisProgressChanged);
}
