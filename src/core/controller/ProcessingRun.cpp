#include "controller/ProcessingRun.h"

#include "files/FilePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

std::optional<double> finiteOrAbsent(double value)
{
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// The row of a job whose output is already there.
ProcessingResult upToDateResult(const JobPlanner::Job& job, const ManifestEntry& entry)
{
    ProcessingResult result;
    result.sourceFileName = job.item.fileName();
    result.outputFileName = entry.output.mid(entry.output.lastIndexOf(u'/') + 1);
    result.upToDate = true;
    if (job.item.measurement) {
        result.originalLUFS = finiteOrAbsent(job.item.measurement->inputI);
        result.sourceTruePeak = finiteOrAbsent(job.item.measurement->inputTP);
        result.loudnessRange = finiteOrAbsent(job.item.measurement->inputLRA);
        result.sourceMomentaryMax = finiteOrAbsent(job.item.measurement->momentaryMax);
        result.sourceShortTermMax = finiteOrAbsent(job.item.measurement->shortTermMax);
    }
    if (job.item.albumGain) {
        result.album = job.item.albumGain->album;
        result.albumGain = job.item.albumGain->gain;
        result.albumLUFS = finiteOrAbsent(job.item.albumGain->loudness);
    }
    return result;
}

} // namespace

ProcessingRun::ProcessingRun(QList<JobPlanner::Job> jobs, ProcessingSettings settings, CancellationTokenPtr token,
                             std::shared_ptr<RunRecord> record, const QList<QUuid>& unreadableIDs, bool stampedAtImport)
    : m_jobs(std::move(jobs))
    , m_unreadableIDs(unreadableIDs.cbegin(), unreadableIDs.cend())
    , m_settings(std::move(settings))
    , m_token(std::move(token))
    , m_record(std::move(record))
    , m_stampedAtImport(stampedAtImport)
{
    for (const JobPlanner::Job& job : m_jobs) {
        m_jobIDs.insert(job.item.id);
    }
    if (m_settings.outputFolderURL) {
        m_outputRoot = QDir::cleanPath(m_settings.outputFolderURL->toLocalFile());
    }
}

JobPlanner::Job ProcessingRun::measuredJob(qsizetype index, const AudioFileItem& item) const
{
    JobPlanner::Job job = m_jobs.at(index);
    // An album's gain was planned from all its tracks' measurements: never one that arrived later.
    if (!m_settings.normalizeLoudness || job.item.measurement || !item.measurement || job.item.albumGain) {
        return job;
    }
    job.item.measurement = item.measurement;
    job.item.measuredStamp = item.measuredStamp;
    job.item.measuredDualMono = item.measuredDualMono;
    job.item.measuredLUFS = item.measuredLUFS;
    job.gainPlan = NormalizationPlan::of(*item.measurement, m_settings, std::nullopt);
    return job;
}

QString ProcessingRun::relativeFolder(const JobPlanner::Job& job) const
{
    // A planned destination is a clean path below the root: its folder is read off the path.
    const QString path = job.destination.toLocalFile();
    const qsizetype slash = path.lastIndexOf(u'/');
    if (!m_outputRoot.isEmpty() && m_outputRoot != u"/"_s && slash >= m_outputRoot.size() &&
        path.startsWith(m_outputRoot) && path.at(m_outputRoot.size()) == u'/' && FilePaths::cleaned(path) == path) {
        return slash == m_outputRoot.size() ? QString()
                                            : path.mid(m_outputRoot.size() + 1, slash - m_outputRoot.size() - 1);
    }
    const QString folder = QDir(m_outputRoot).relativeFilePath(QFileInfo(job.destination.toLocalFile()).absolutePath());
    return folder == QLatin1String(".") ? QString() : folder;
}

std::optional<ProcessingRun::Output> ProcessingRun::upToDate(qsizetype index) const
{
    const JobPlanner::Job& job = m_jobs.at(index);
    if (!m_settings.skipUpToDate || !m_record) {
        return std::nullopt;
    }
    const auto entry =
        m_record->upToDate(FilePaths::cleaned(job.item.sourceURL.toLocalFile()), relativeFolder(job), job.fingerprint,
                           false, m_stampedAtImport ? job.item.scannedStamp : std::nullopt);
    if (!entry) {
        return std::nullopt;
    }
    return Output{job.item.id, upToDateResult(job, *entry), std::nullopt};
}

ProcessingRun::Output ProcessingRun::render(const JobPlanner::Job& job, const LoudnessProcessing& service,
                                            const JobProgress& progress) const
{
    Output output{job.item.id, std::nullopt, std::nullopt};
    const QString sourcePath = QDir::cleanPath(job.item.sourceURL.toLocalFile());
    const QDir root(m_outputRoot);
    const QString relativeFolder = this->relativeFolder(job);
    // Claimed while it renders, so overlapping runs on one root write it once.
    std::optional<QString> claim;
    if (m_settings.skipUpToDate && m_record) {
        if (const auto entry = m_record->upToDate(sourcePath, relativeFolder, job.fingerprint, false)) {
            output.result = upToDateResult(job, *entry);
            return output;
        }
        const QString key = relativeFolder + u'\n' + sourcePath + u'\n' + job.fingerprint;
        switch (m_record->claim(key, sourcePath)) {
        case RunRecord::Claim::heldElsewhere: {
            ManifestEntry planned;
            planned.output = job.destination.fileName();
            output.result = upToDateResult(job, planned);
            output.result->renderedElsewhere = true;
            return output;
        }
        case RunRecord::Claim::taken:
            claim = key;
            // Another process may have placed it between this run's reading and its claim.
            if (const auto entry = m_record->upToDate(sourcePath, relativeFolder, job.fingerprint, true)) {
                m_record->release(key);
                output.result = upToDateResult(job, *entry);
                return output;
            }
            break;
        case RunRecord::Claim::unavailable:
            break;
        }
    }
    const auto releaseClaim = qScopeGuard([&] {
        if (claim) {
            m_record->release(*claim);
        }
    });
    try {
        // Taken before the render, so a change to the source while it runs makes the record stale.
        const std::optional<SourceStamp> source = SourceStamp::of(sourcePath);
        // A stale output of this source, still as Sonavel placed it, is replaced rather than numbered past.
        JobPlanner::Job work = job;
        if (m_settings.skipUpToDate && m_record) {
            const QString suffix = u'.' + QFileInfo(job.destination.fileName()).suffix();
            if (const auto stale = m_record->replaceable(sourcePath, relativeFolder, suffix, job.fingerprint)) {
                work.destination = QUrl::fromLocalFile(root.filePath(stale->output));
                work.replacing = JobPlanner::Job::Replacing{stale->outputSize, stale->outputModified};
            }
        }
        const auto result = service.process(work, m_settings, m_token, progress);
        if (result) {
            output.result = result.value();
            const QString placed =
                (relativeFolder.isEmpty() ? QString() : relativeFolder + u'/') + result.value().outputFileName;
            const std::optional<SourceStamp> written = SourceStamp::of(root.filePath(placed));
            // Recorded as soon as it is placed: a run killed later still knows it made this one.
            if (source && written && m_record) {
                m_record->record(ManifestEntry{placed, sourcePath, source->size, source->modifiedNanoseconds,
                                               job.fingerprint, written->size, written->modifiedNanoseconds});
            }
        } else {
            output.error = result.error();
        }
    } catch (const std::exception& failure) {
        output.error = JobError::writeFailed(QString::fromUtf8(failure.what()));
    }
    return output;
}

QStringList ProcessingRun::outputFolders() const
{
    QSet<QString> folders;
    for (const JobPlanner::Job& job : m_jobs) {
        folders.insert(QFileInfo(job.destination.toLocalFile()).absolutePath());
    }
    return QStringList(folders.cbegin(), folders.cend());
}

void ProcessingRun::apply(const Output& output, AudioFileItem& item)
{
    // Done with a reason (up to date, rendered elsewhere, tags written) says it from the result.
    if (output.result && (output.result->renderedElsewhere || output.result->upToDate || output.result->tags)) {
        item.result = output.result;
        item.status = ProcessingStatus::done();
        return;
    }
    if (output.result) {
        item.result = output.result;
        if (const auto& source = output.result->sourceMeasurement) {
            item.measurement = source->measurement;
            item.measuredStamp = source->stamp;
            item.measuredDualMono = source->dualMono;
            item.analysisError.reset();
        }
        // The verified output's own reading wins over the plan's.
        if (output.result->measuredLUFS) {
            item.measuredLUFS = output.result->measuredLUFS;
        } else if (output.result->finalLUFS) {
            item.measuredLUFS = output.result->finalLUFS;
        }
        // A verified output that missed its plan warns even when the gain was not limited.
        const ProcessingOutcome outcome = output.result->outcome;
        if (outcome == ProcessingOutcome::peakLimited || outcome == ProcessingOutcome::offTarget ||
            outcome == ProcessingOutcome::unmeasurable || !output.result->warnings.isEmpty()) {
            item.status = ProcessingStatus::warning();
        } else {
            item.status = ProcessingStatus::done();
        }
        return;
    }
    const JobError error = output.error.value_or(JobError::cancelled());
    // Stopped by Cancel: neither done nor failed.
    if (error.kind == JobError::Kind::cancelled) {
        item.status = ProcessingStatus::cancelled();
        return;
    }
    item.status = ProcessingStatus::failed(error);
}

CompletionSummary ProcessingRun::summarize(const QList<AudioFileItem>& queue) const
{
    CompletionSummary summary;
    summary.totalProcessed = m_jobs.size() + m_unreadableIDs.size();
    summary.normalized = m_settings.normalizeLoudness;
    summary.tagged = m_settings.writeTags;
    for (const AudioFileItem& item : queue) {
        if (m_unreadableIDs.contains(item.id)) {
            ++summary.failed;
            continue;
        }
        if (!m_jobIDs.contains(item.id)) {
            continue;
        }
        if (item.result && item.result->renderedElsewhere) {
            ++summary.renderedElsewhere;
            continue;
        }
        if (item.result && item.result->upToDate) {
            ++summary.upToDate;
            continue;
        }
        if (item.status.kind() == ProcessingStatus::Kind::failed) {
            ++summary.failed;
            continue;
        }
        if (item.status.kind() == ProcessingStatus::Kind::cancelled) {
            ++summary.cancelled;
            continue;
        }
        if (!item.result) {
            continue;
        }
        switch (item.result->outcome) {
        case ProcessingOutcome::success:
            ++summary.reachedTarget;
            if (item.result->limiterReduction) {
                ++summary.limitedToTarget;
            }
            break;
        case ProcessingOutcome::peakLimited:
            ++summary.peakLimited;
            break;
        case ProcessingOutcome::albumTrack:
            ++summary.albumTracks;
            break;
        case ProcessingOutcome::offTarget:
            ++summary.offTarget;
            break;
        case ProcessingOutcome::unmeasurable:
            ++summary.unmeasurable;
            break;
        case ProcessingOutcome::failed:
        case ProcessingOutcome::cancelled:
            break;
        }
    }
    return summary;
}
