#include "controller/ProcessingRun.h"

#include "files/FilePaths.h"
#include "loudness/OutputFingerprint.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The record's fingerprint of a file left by a job that failed: no settings ever make it up to date.
const QString incompleteFingerprint = QStringLiteral("incomplete");

// NaN and both infinities become absent, so a loudness of minus infinity is not stored as a
// number.
std::optional<double> finiteOrAbsent(double value)
{
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// The row of a job whose output is already there; a video written track by track lists its tracks' files.
ProcessingResult upToDateResult(const JobPlanner::Job& job, const ManifestEntry& entry,
                                const QList<std::pair<int, ManifestEntry>>& trackEntries = {})
{
    ProcessingResult result;
    result.sourceFileName = job.item.fileName();
    result.outputFileName = entry.output.mid(entry.output.lastIndexOf(u'/') + 1);
    result.upToDate = true;
    if (!trackEntries.isEmpty()) {
        TrackResult first;
        first.number = 1;
        first.outputFileName = result.outputFileName;
        result.tracks.append(first);
        for (const auto& [number, trackEntry] : trackEntries) {
            TrackResult track;
            track.number = number;
            track.outputFileName = QFileInfo(trackEntry.output).fileName();
            result.tracks.append(track);
        }
    }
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

QString ProcessingRun::relativeFolder(const QUrl& destination) const
{
    // A planned destination is a clean path below the root: its folder is read off the path.
    const QString path = destination.toLocalFile();
    const qsizetype slash = path.lastIndexOf(u'/');
    if (!m_outputRoot.isEmpty() && m_outputRoot != u"/"_s && slash >= m_outputRoot.size() &&
        path.startsWith(m_outputRoot) && path.at(m_outputRoot.size()) == u'/' && FilePaths::cleaned(path) == path) {
        return slash == m_outputRoot.size() ? QString()
                                            : path.mid(m_outputRoot.size() + 1, slash - m_outputRoot.size() - 1);
    }
    const QString folder = QDir(m_outputRoot).relativeFilePath(QFileInfo(destination.toLocalFile()).absolutePath());
    return folder == QLatin1String(".") ? QString() : folder;
}

std::optional<ProcessingResult> ProcessingRun::upToDateResultOf(const JobPlanner::Job& job, bool fresh,
                                                                const std::optional<SourceStamp>& source) const
{
    const QString sourcePath = FilePaths::cleaned(job.item.sourceURL.toLocalFile());
    const auto entry = m_record->upToDate(sourcePath, relativeFolder(job.destination), job.fingerprint, fresh, source);
    if (!entry) {
        return std::nullopt;
    }
    if (!job.everyAudioTrack) {
        return upToDateResult(job, *entry);
    }
    // Every track's file must be there. A run records them before the first track's, so where the tracks were
    // not known when the run was planned, those the record holds next to the first's are all of them.
    QList<std::pair<int, ManifestEntry>> trackEntries;
    for (const JobPlanner::Job::TrackOutput& track : job.trackOutputs) {
        const auto trackEntry =
            m_record->upToDate(sourcePath, relativeFolder(track.destination), track.fingerprint, fresh, source);
        if (!trackEntry) {
            return std::nullopt;
        }
        trackEntries.append({track.track, *trackEntry});
    }
    for (int track = 2; job.trackOutputs.isEmpty(); ++track) {
        const auto trackEntry = m_record->upToDate(sourcePath, relativeFolder(job.destination),
                                                   JobPlanner::trackFingerprint(job.fingerprint, track), fresh, source);
        if (!trackEntry) {
            break;
        }
        trackEntries.append({track, *trackEntry});
    }
    return upToDateResult(job, *entry, trackEntries);
}

std::optional<JobPlanner::Job::Replacing> ProcessingRun::staleOutput(const JobPlanner::Job& job, QUrl& destination,
                                                                     const QString& fingerprint) const
{
    const QString sourcePath = QDir::cleanPath(job.item.sourceURL.toLocalFile());
    const QString folder = relativeFolder(destination);
    const QString suffix = u'.' + QFileInfo(destination.fileName()).suffix();
    // A source with a file per track has several outputs in one folder: each replaces only its own.
    const QString stem = job.everyAudioTrack ? OutputManifest::unnumberedStem(destination.fileName()) : QString();
    const auto stale = m_record->replaceable(sourcePath, folder, suffix, fingerprint, stem);
    if (!stale) {
        return std::nullopt;
    }
    destination = QUrl::fromLocalFile(QDir(m_outputRoot).filePath(stale->output));
    return JobPlanner::Job::Replacing{stale->outputSize, stale->outputModified};
}

JobPlanner::Job ProcessingRun::albumJob(qsizetype index, const AudioFileItem& item,
                                        const std::optional<AlbumGain>& gain) const
{
    JobPlanner::Job job = m_jobs.at(index);
    job.item = item;
    job.item.albumGain = gain;
    job.gainPlan = m_settings.normalizeLoudness && item.measurement
                       ? std::optional(NormalizationPlan::of(*item.measurement, m_settings, gain))
                       : std::nullopt;
    job.fingerprint = OutputFingerprint::of(job.item, job.encoding, m_settings);
    return job;
}

std::optional<ProcessingRun::Output> ProcessingRun::upToDate(qsizetype index) const
{
    return upToDate(m_jobs.at(index));
}

std::optional<ProcessingRun::Output> ProcessingRun::upToDate(const JobPlanner::Job& job) const
{
    if (!m_settings.skipUpToDate || !m_record) {
        return std::nullopt;
    }
    auto result = upToDateResultOf(job, false, m_stampedAtImport ? job.item.scannedStamp : std::nullopt);
    if (!result) {
        return std::nullopt;
    }
    return Output{job.item.id, std::move(result), std::nullopt};
}

ProcessingRun::Output ProcessingRun::render(const JobPlanner::Job& job, const LoudnessProcessing& service,
                                            const JobProgress& progress, const CancellationTokenPtr& jobToken) const
{
    Output output{job.item.id, std::nullopt, std::nullopt};
    const QString sourcePath = QDir::cleanPath(job.item.sourceURL.toLocalFile());
    const QDir root(m_outputRoot);
    const QString relativeFolder = this->relativeFolder(job.destination);
    // Claimed while it renders, so overlapping runs on one root write it once.
    std::optional<QString> claim;
    if (m_settings.skipUpToDate && m_record) {
        if (auto result = upToDateResultOf(job, false)) {
            output.result = std::move(result);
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
            if (auto result = upToDateResultOf(job, true)) {
                m_record->release(key);
                output.result = std::move(result);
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
            work.replacing = staleOutput(job, work.destination, job.fingerprint);
            for (JobPlanner::Job::TrackOutput& track : work.trackOutputs) {
                track.replacing = staleOutput(job, track.destination, track.fingerprint);
            }
            // Tracks not known when the run was planned are named after the first's file; earlier files of
            // those names are replaced as any.
            for (int track = 2; job.everyAudioTrack && job.trackOutputs.isEmpty(); ++track) {
                QUrl destination = JobPlanner::trackDestination(work.destination, track);
                const QString fingerprint = JobPlanner::trackFingerprint(job.fingerprint, track);
                const auto replacing = staleOutput(job, destination, fingerprint);
                if (!replacing) {
                    break;
                }
                work.trackOutputs.append({track, destination, fingerprint, replacing});
            }
        }
        const auto result = service.process(work, m_settings, jobToken ? jobToken : m_token, progress);
        // Recorded as soon as it is placed: a run killed later still knows it made this one.
        const auto record = [&](const QString& fileName, int track, const QString& fingerprint) {
            QString folder = relativeFolder;
            for (const JobPlanner::Job::TrackOutput& planned : work.trackOutputs) {
                if (planned.track == track) {
                    folder = this->relativeFolder(planned.destination);
                }
            }
            const QString placed = (folder.isEmpty() ? QString() : folder + u'/') + fileName;
            const std::optional<SourceStamp> written = SourceStamp::of(root.filePath(placed));
            if (source && written && m_record) {
                m_record->record(ManifestEntry{placed, sourcePath, source->size, source->modifiedNanoseconds,
                                               fingerprint, written->size, written->modifiedNanoseconds});
            }
        };
        if (result) {
            output.result = result.value();
            // A video written track by track: each track's file is an output of its own, recorded before the
            // first's, which then stands for all of them.
            for (const TrackResult& track : result.value().tracks) {
                if (track.number >= 2 && !track.outputFileName.isEmpty()) {
                    record(track.outputFileName, track.number,
                           JobPlanner::trackFingerprint(job.fingerprint, track.number));
                }
            }
            record(result.value().outputFileName, 1, job.fingerprint);
        } else {
            output.error = result.error();
            // The files placed for a video's tracks before one failed stay. Recorded as never up to date, the
            // next run replaces them rather than numbering past them.
            const QStringList& kept = result.error().writtenOutputs;
            for (qsizetype i = 0; i < kept.size(); ++i) {
                record(kept.at(i), int(i) + 1, incompleteFingerprint);
            }
        }
    } catch (const std::exception& failure) {
        output.error = JobError::writeFailed(QString::fromUtf8(failure.what()));
    }
    return output;
}

QStringList ProcessingRun::outputFolders() const
{
    QSet<QString> folders;
    // Jobs come folder by folder: one in the folder of the one before adds nothing.
    QString previous;
    for (const JobPlanner::Job& job : m_jobs) {
        // A planned destination is absolute and clean: its folder is read off the path.
        const QString path = job.destination.toLocalFile();
        const qsizetype slash = path.lastIndexOf(u'/');
        const bool clean = slash > 0 && FilePaths::cleaned(path) == path;
        if (clean && !previous.isEmpty() && QStringView(path).left(slash) == previous) {
            continue;
        }
        previous = clean ? path.left(slash) : QFileInfo(path).absolutePath();
        folders.insert(previous);
    }
    return QStringList(folders.cbegin(), folders.cend());
}

void ProcessingRun::apply(Output output, AudioFileItem& item)
{
    // Done with a reason (up to date, rendered elsewhere, tags written) says it from the result.
    if (output.result && (output.result->renderedElsewhere || output.result->upToDate || output.result->tags)) {
        item.result = std::move(output.result);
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
    // Taken from the run and not from the queue: 10 jobs and 2 unreadable files give 12, even if
    // some items have since been removed.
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
        // Tested before the outcome, because apply leaves an earlier result in place when a job
        // fails.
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
            // Counts a part of reachedTarget, so the two must not be added together.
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
        // Nothing is added here; failures and cancellations are counted from the item's status
        // above.
        case ProcessingOutcome::failed:
        case ProcessingOutcome::cancelled:
            break;
        }
    }
    return summary;
}
