#include "controller/RunScheduler.h"

#include "controller/BatchController.h"
#include "controller/ContextPost.h"
#include "controller/JobWindow.h"
#include "controller/QueueAnalysis.h"
#include "files/FilePaths.h"
#include "files/RunRecord.h"
#include "loudness/AlbumPlanner.h"
#include "text/L.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The name a file was numbered from: "take 2 3" for "take 2 3 4", then "take 2", then "take".
QString unnumbered(QString stem)
{
    for (;;) {
        qsizetype digits = stem.size();
        while (digits > 0 && stem.at(digits - 1) >= u'0' && stem.at(digits - 1) <= u'9') {
            --digits;
        }
        if (digits == stem.size() || digits < 2 || stem.at(digits - 1) != u' ') {
            return stem;
        }
        stem.truncate(digits - 1);
    }
}

// Whether two jobs' names share a folder and a name they could be numbered from: then whether one file is rendered
// (or left out for being unreadable) can change the other's number. A name near the length limit, which loses
// characters to its number, counts as shared too.
bool namesInterlock(const QList<JobPlanner::Job>& jobs)
{
    QSet<QString> keys;
    for (const JobPlanner::Job& job : jobs) {
        const QString path = job.destination.toLocalFile();
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString name = path.mid(slash + 1);
        if (name.toUtf8().size() > 200) {
            return true;
        }
        const QString numberedFrom =
            path.left(slash + 1) + unnumbered(FilePaths::baseName(name)) + u'.' + FilePaths::extension(name);
        const QString key = numberedFrom.toCaseFolded();
        if (keys.contains(key)) {
            return true;
        }
        keys.insert(key);
    }
    return false;
}

} // namespace

RunScheduler::RunScheduler(BatchController& controller)
    : m_c(controller)
    , m_recordWriter(new QThreadPool(&controller))
{
    m_recordWriter->setMaxThreadCount(1);
}

void RunScheduler::stopForGood()
{
    m_cancellation->cancel();
}

void RunScheduler::waitForRecord()
{
    // Bounded: the writer flushes a file and never waits on a lock.
    m_recordWriter->waitForDone();
}

void RunScheduler::process(const QSet<QUuid>& selection)
{
    // Tag mode writes into the sources: it needs no output folder.
    if (m_c.effectiveTargetIDs(selection).isEmpty() || (!m_c.m_settings.outputFolderURL && !m_c.m_settings.writeTags) ||
        m_active) {
        return;
    }
    // Looked at again now: every file would fail in a folder that cannot be written.
    m_c.revalidateOutputFolder();
    if (!m_c.m_outputWritable) {
        return;
    }
    // Outside album mode a file's render needs only its own measurement: one under way is awaited, not redone.
    QSet<QUuid> handOver;
    if (m_c.m_settings.normalizeLoudness && !m_c.m_settings.writeTags && m_c.m_settings.albumMode == AlbumMode::off) {
        const QList<QUuid> targets = m_c.effectiveTargetIDs(selection);
        handOver = QSet<QUuid>(targets.cbegin(), targets.cend());
    }
    m_handedOver = m_c.m_analysis->stop(handOver);
    m_cancellation = makeCancellationToken();
    m_active = true;
    m_runSelection = selection;
    start();
}

void RunScheduler::cancel()
{
    // Once the last job has ended there is nothing to cancel: the run waits for its support panel.
    if (!m_active) {
        return;
    }
    m_cancellation->cancel();
    // The measurements its held renders wait for stop too; each then gives up its slot.
    for (auto held = m_heldRenders.cbegin(); held != m_heldRenders.cend(); ++held) {
        if (const CancellationTokenPtr token = m_c.m_analysis->job(held.key())) {
            token->cancel();
        }
    }
    m_c.setCurrentFileName(std::nullopt);
}

void RunScheduler::releaseHeldRender(const QUuid& id)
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

QList<QUuid> RunScheduler::unreadableTargetIDs() const
{
    QList<QUuid> ids;
    for (const AudioFileItem& entry : m_c.m_queue.items()) {
        if (BatchController::isUnreadable(entry) && (m_runSelection.isEmpty() || m_runSelection.contains(entry.id))) {
            ids.append(entry.id);
        }
    }
    return ids;
}

void RunScheduler::start()
{
    // An album is planned from all its tracks: any still unmeasured are measured before the first render.
    if ((m_c.m_settings.normalizeLoudness || m_c.m_settings.writeTags) && m_c.m_settings.albumMode != AlbumMode::off) {
        const QList<QUuid> targetIDs = m_c.effectiveTargetIDs(m_runSelection);
        const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
        QList<AnalysisJob> pending;
        for (const AudioFileItem& entry : m_c.m_queue.items()) {
            if (targets.contains(entry.id) && !AlbumPlanner::hasCurrentMeasurement(entry, m_c.m_settings)) {
                pending.append({entry.id, entry.sourceURL});
            }
        }
        if (!pending.isEmpty()) {
            if (!renderAlbumsAsMeasured(pending)) {
                measureAlbumTracks(pending);
            }
            return;
        }
    }
    renderPlannedJobs();
}

bool RunScheduler::renderAlbumsAsMeasured(const QList<AnalysisJob>& pending)
{
    // Tag mode writes each source's album tags from the whole batch's measurements.
    if (!m_c.m_settings.normalizeLoudness || m_c.m_settings.writeTags || !m_c.m_settings.outputFolderURL) {
        return false;
    }
    QList<JobPlanner::Job> jobs = m_c.plannedJobs(m_runSelection);
    // A video's tracks are named once it is measured, and a file that cannot be measured is left out: the names
    // of the others must not depend on either.
    if (std::any_of(jobs.cbegin(), jobs.cend(), [](const JobPlanner::Job& job) { return job.everyAudioTrack; }) ||
        namesInterlock(jobs)) {
        return false;
    }
    renderJobs(std::move(jobs), pending, openRecord());
    return true;
}

void RunScheduler::measureAlbumTracks(const QList<AnalysisJob>& pending)
{
    Q_EMIT m_c.processingStarted();
    m_c.setProcessedCount(0);
    m_c.setCurrentFileName(std::nullopt);
    m_c.setCompletionSummary(std::nullopt);
    const CancellationTokenPtr token = m_cancellation;
    auto begin = [this, pending, token, service = m_c.m_services.analysisService,
                  target = m_c.m_settings.effectiveTargetLUFS(),
                  options = AnalysisOptions{m_c.m_settings.dualMono}](qsizetype index) -> JobWindow::Work {
        m_c.setStatus(ProcessingStatus::analyzing(), pending.at(index).id);
        return [this, job = pending.at(index), token, service, target, options]() -> JobWindow::Delivery {
            const auto measurement = job.measure(*service, target, token, options);
            return [this, id = job.id, measurement] {
                m_c.m_queue.mutate(id,
                                   [&measurement](AudioFileItem& entry) { AnalysisJob::apply(measurement, entry); });
            };
        };
    };
    JobWindow::run(m_c.m_pool, &m_c, m_c.m_maxParallelJobs, token, pending.size(), std::move(begin), [this, token] {
        if (token->isCancelled()) {
            m_active = false;
            Q_EMIT m_c.processingFinished(true);
            return;
        }
        renderPlannedJobs();
    });
}

void RunScheduler::renderPlannedJobs()
{
    // The record is read while the jobs are planned.
    std::future<std::shared_ptr<RunRecord>> record = std::async(std::launch::async, [this] { return openRecord(); });
    QList<JobPlanner::Job> jobs = m_c.plannedJobs(m_runSelection);
    renderJobs(std::move(jobs), {}, record.get());
}

std::shared_ptr<RunRecord> RunScheduler::openRecord() const
{
    // Tag mode writes into the sources: no output folder's record takes part.
    if (!m_c.m_settings.outputFolderURL || m_c.m_settings.writeTags) {
        return nullptr;
    }
    return std::make_shared<RunRecord>(m_c.m_settings.outputFolderURL->toLocalFile(), m_c.m_settings.skipUpToDate);
}

void RunScheduler::renderJobs(QList<JobPlanner::Job> jobs, const QList<AnalysisJob>& pending,
                              std::shared_ptr<RunRecord> record)
{
    auto run =
        std::make_shared<const ProcessingRun>(std::move(jobs), m_c.m_settings, m_cancellation, std::move(record),
                                              unreadableTargetIDs(), std::exchange(m_c.m_stampedAtImport, false));
    Q_EMIT m_c.processingStarted();
    m_c.setProcessedCount(0);
    m_c.setCurrentFileName(std::nullopt);
    m_c.setCompletionSummary(std::nullopt);
    const QSet<QUuid> handedOver = std::exchange(m_handedOver, {});
    QSet<qsizetype> held;
    m_heldRenders.clear();
    m_renderingIDs.clear();
    for (qsizetype index = 0; index < run->jobs().size(); ++index) {
        const QUuid id = run->jobs().at(index).item.id;
        if (handedOver.contains(id) && m_c.m_analysis->hasJob(id)) {
            // Still being measured: it starts when its measurement arrives.
            held.insert(index);
            m_heldRenders.insert(id, index);
            continue;
        }
        // An earlier failure would describe a run that is over; an item still as imported is left alone.
        const AudioFileItem* entry = m_c.item(id);
        if (entry && entry->status == ProcessingStatus::ready() && !entry->result) {
            continue;
        }
        m_c.m_queue.mutate(id, [](AudioFileItem& entry) {
            entry.status = ProcessingStatus::ready();
            entry.result.reset();
        });
    }
    if (run->jobs().isEmpty()) {
        m_active = false;
        Q_EMIT m_c.processingFoundNoJobs();
        return;
    }
    // A record that cannot be read would make every skip a guess: nothing is rendered, and it stays as it is.
    if (run->record() && m_c.m_settings.skipUpToDate && run->record()->damage()) {
        m_active = false;
        m_c.setOutputWarning(L::runRecordUnreadable(run->record()->snapshotPath(), *run->record()->damage()));
        Q_EMIT m_c.processingFinished(true);
        return;
    }
    if (run->record()) {
        m_recordWriter->start([record = run->record(), folders = run->outputFolders()] { record->tidy(folders); });
    }
    // The jobs of an album with tracks still to measure wait for them, taking no slot meanwhile.
    m_lateAlbums.clear();
    m_lateJobs.clear();
    const qsizetype jobCount = run->jobs().size();
    QSet<qsizetype> gated;
    // Each track's album, taken now: a track removed from the queue meanwhile still counts as measured.
    QStringList pendingAlbums;
    for (const AnalysisJob& track : pending) {
        const AudioFileItem* entry = m_c.item(track.id);
        pendingAlbums.append(entry ? AlbumPlanner::albumOf(*entry, m_c.m_settings.albumMode) : QString());
        ++m_lateAlbums[pendingAlbums.last()].tracksLeft;
    }
    for (qsizetype index = 0; index < jobCount && !m_lateAlbums.isEmpty(); ++index) {
        const QString album = AlbumPlanner::albumOf(run->jobs().at(index).item, m_c.m_settings.albumMode);
        if (const auto late = m_lateAlbums.find(album); late != m_lateAlbums.end()) {
            late->jobs.append(index);
            m_lateJobs.insert(index, album);
            gated.insert(index);
        }
    }

    auto post = std::make_shared<const ContextPost>(&m_c);
    const LoudnessProcessingPtr service = m_c.m_settings.writeTags && m_c.m_services.taggingService
                                              ? m_c.m_services.taggingService
                                              : m_c.m_services.processingService;
    // The album tracks to measure follow the jobs in the window.
    auto measure = [this, run, pending, pendingAlbums, jobCount, service = m_c.m_services.analysisService,
                    target = m_c.m_settings.effectiveTargetLUFS(),
                    options = AnalysisOptions{m_c.m_settings.dualMono}](qsizetype index) -> JobWindow::Work {
        const AnalysisJob& track = pending.at(index - jobCount);
        m_c.setStatus(ProcessingStatus::analyzing(), track.id);
        return [this, run, track, album = pendingAlbums.at(index - jobCount), service, target,
                options]() -> JobWindow::Delivery {
            const auto measurement = track.measure(*service, target, run->token(), options);
            return [this, run, id = track.id, album, measurement] {
                m_c.m_queue.mutate(id,
                                   [&measurement](AudioFileItem& entry) { AnalysisJob::apply(measurement, entry); });
                albumTrackMeasured(run, album);
            };
        };
    };
    // A job as it starts: a late album's with the album's gain, any other as planned and measured since.
    auto jobAt = [this, run](qsizetype index, const AudioFileItem* entry) {
        if (const auto late = m_lateJobs.constFind(index); late != m_lateJobs.cend() && entry) {
            return run->albumJob(index, *entry, m_lateAlbums.value(*late).gain);
        }
        return entry ? run->measuredJob(index, *entry) : run->jobs().at(index);
    };
    // A run of planned renders alone begins its next job while every slot is taken: that job's request goes to an
    // engine the moment another job's answer frees one, while that job still places its output.
    const EngineTurnsPtr turns = held.isEmpty() && gated.isEmpty() && pending.isEmpty() && service->takesEngineTurns()
                                     ? std::make_shared<EngineTurns>(m_c.m_maxParallelJobs)
                                     : nullptr;
    const auto admit = [this, run](qsizetype index) {
        const QUuid id = run->jobs().at(index).item.id;
        m_c.setStatus(ProcessingStatus::processing(), id);
        m_renderingIDs.insert(id);
    };
    auto begin = [this, run, post, service, measure, jobCount, jobAt, turns,
                  admit](qsizetype index) -> JobWindow::Work {
        if (index >= jobCount) {
            return measure(index);
        }
        const QUuid id = run->jobs().at(index).item.id;
        const AudioFileItem* entry = m_c.item(id);
        JobPlanner::Job job = jobAt(index, entry);
        // With turns the window admits the job once it has a slot.
        if (!turns) {
            admit(index);
        }
        auto token = turns ? std::make_shared<CancellationToken>(run->token(), turns->join()) : nullptr;
        return [this, run, service, job = std::move(job), progress = m_c.itemProgress(id, post),
                token = std::move(token)]() -> JobWindow::Delivery {
            // Its outputs are placed and recorded then: a job that took over its turn may go on.
            const auto ended = qScopeGuard([&token] {
                if (token) {
                    token->turn()->end();
                }
            });
            return [this, output = run->render(job, *service, progress, token)] { finishJob(output); };
        };
    };
    // An output the record holds as up to date is settled here, without a trip to the pool.
    JobWindow::Settle settle;
    const bool skips = run->record() && m_c.m_settings.skipUpToDate;
    const auto decided = std::make_shared<std::vector<std::unique_ptr<ProcessingRun::Output>>>();
    if (skips) {
        *decided = decideUpToDate(*run, held, gated);
    }
    if (skips || !gated.isEmpty()) {
        settle = [this, run, skips, jobCount, jobAt, decided](qsizetype index) -> JobWindow::Delivery {
            if (index >= jobCount) {
                return {};
            }
            if (size_t(index) < decided->size() && (*decided)[size_t(index)]) {
                return [this, decided, index] {
                    finishJob(std::move(*std::exchange((*decided)[size_t(index)], nullptr)));
                };
            }
            const AudioFileItem* entry = m_c.item(run->jobs().at(index).item.id);
            // A track its album's measuring found unreadable is reported with the run, as one found before.
            if (m_lateJobs.contains(index) && entry && BatchController::isUnreadable(*entry)) {
                return [] {};
            }
            if (!skips) {
                return {};
            }
            if (std::optional<ProcessingRun::Output> output = run->upToDate(jobAt(index, entry))) {
                return [this, output = std::move(*output)] { finishJob(output); };
            }
            return {};
        };
    }
    m_renderWindow = JobWindow::run(
        m_c.m_pool, &m_c, m_c.m_maxParallelJobs, run->token(), jobCount + pending.size(), std::move(begin),
        [this, run] { end(run); }, held, std::move(settle), gated,
        turns ? JobWindow::Admit(admit) : JobWindow::Admit());
}

std::vector<std::unique_ptr<ProcessingRun::Output>>
RunScheduler::decideUpToDate(const ProcessingRun& run, const QSet<qsizetype>& held, const QSet<qsizetype>& gated) const
{
    const qsizetype count = run.jobs().size();
    // Each answer is made on the thread that decides it, in that thread's memory: a run decides thousands.
    std::vector<std::unique_ptr<ProcessingRun::Output>> decided(static_cast<size_t>(count));
    // Stretches of jobs, taken in turn by threads up to the run's width; a small run is decided here alone.
    constexpr qsizetype stretch = 256;
    std::atomic<qsizetype> next{0};
    const auto decide = [&] {
        for (qsizetype first = next.fetch_add(stretch); first < count; first = next.fetch_add(stretch)) {
            for (qsizetype index = first; index < std::min(count, first + stretch); ++index) {
                if (!held.contains(index) && !gated.contains(index)) {
                    if (std::optional<ProcessingRun::Output> output = run.upToDate(index)) {
                        decided[size_t(index)] = std::make_unique<ProcessingRun::Output>(std::move(*output));
                    }
                }
            }
        }
    };
    const int helpers = int(std::min<qsizetype>(m_c.m_maxParallelJobs, (count + stretch - 1) / stretch)) - 1;
    std::vector<std::thread> threads;
    for (int helper = 0; helper < std::min(helpers, 7); ++helper) {
        threads.emplace_back(decide);
    }
    decide();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return decided;
}

void RunScheduler::albumTrackMeasured(const std::shared_ptr<const ProcessingRun>& run, const QString& album)
{
    const auto late = m_lateAlbums.find(album);
    if (late == m_lateAlbums.end() || --late->tracksLeft > 0) {
        return;
    }
    // Its tracks as they are now, measured, make the album's gain, as when every album is measured first.
    QList<AudioFileItem> tracks;
    for (const qsizetype index : std::as_const(late->jobs)) {
        if (const AudioFileItem* entry = m_c.item(run->jobs().at(index).item.id)) {
            tracks.append(*entry);
        }
    }
    const QHash<QString, AlbumGain> gains = AlbumPlanner::plan(tracks, m_c.m_settings);
    if (const auto gain = gains.constFind(album); gain != gains.cend()) {
        late->gain = *gain;
    }
    const QList<qsizetype> opened = late->jobs;
    if (const std::shared_ptr<JobWindow> window = m_renderWindow) {
        for (const qsizetype index : opened) {
            window->open(index);
        }
    }
}

void RunScheduler::finishJob(ProcessingRun::Output output)
{
    // Begun ahead and kept from its slot by a cancel, a job that placed nothing was never reached.
    if (!output.result && !m_renderingIDs.contains(output.id)) {
        return;
    }
    const QUuid id = output.id;
    m_c.m_queue.update(id, [&output](AudioFileItem& entry) { ProcessingRun::apply(std::move(output), entry); });
    m_c.setProcessedCount(m_c.m_processedCount + 1);
    m_renderingIDs.remove(id);
    // The earliest in the queue of those still rendering; only they are looked at, not the whole queue.
    const AudioFileItem* busy = nullptr;
    for (const QUuid& id : std::as_const(m_renderingIDs)) {
        const AudioFileItem* entry = m_c.item(id);
        if (entry && entry->status.kind() == ProcessingStatus::Kind::processing &&
            (!busy || m_c.rowOf(id) < m_c.rowOf(busy->id))) {
            busy = entry;
        }
    }
    if (busy) {
        m_c.setCurrentFileName(busy->fileName());
    }
}

void RunScheduler::end(const std::shared_ptr<const ProcessingRun>& run)
{
    m_renderWindow.reset();
    m_heldRenders.clear();
    if (!run->record()) {
        complete(*run, std::nullopt);
        return;
    }
    // The run ends once its record is on the disk; the flush happens on the writer's thread, never here.
    auto post = std::make_shared<const ContextPost>(&m_c);
    m_recordWriter->start([this, post, run] {
        const std::optional<QString> problem = run->record()->finish();
        post->post([this, run, problem] { complete(*run, problem); });
    });
}

void RunScheduler::complete(const ProcessingRun& run, const std::optional<QString>& recordProblem)
{
    m_active = false;
    if (run.token()->isCancelled()) {
        m_c.setCurrentFileName(std::nullopt);
        Q_EMIT m_c.processingFinished(true);
        return;
    }
    CompletionSummary summary = run.summarize(m_c.queue());
    if (recordProblem) {
        summary.recordProblem = recordProblem;
    }
    m_c.setCompletionSummary(summary);
    Q_EMIT m_c.processingFinished(false);
}
