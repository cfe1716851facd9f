#include "loudness/LoudnessProcessingService.h"

#include "files/FilePaths.h"
#include "files/HostProcess.h"
#include "files/ProcessUmask.h"
#include "loudness/EveryTrackProcessing.h"
#include "loudness/JobPasses.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/OutputFolders.h"
#include "loudness/OutputPlacement.h"
#include "loudness/PrintfNumber.h"
#include "loudness/RenderedFile.h"
#include "loudness/VideoProcessing.h"
#include "model/DeliveryCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Numbered names tried after the planned one is found taken at placing time.
constexpr int maxPlacementAttempts = 10000;

// Why the source cannot be read now, if it cannot. Opened without blocking, so a FIFO never holds the job.
std::optional<JobError> sourceProblem(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) {
        return JobError::sourceMissing();
    }
    if (code == EACCES || code == EPERM) {
        return JobError::sourceUnreadable(qt_error_string(code));
    }
    return std::nullopt;
}

// A failed job whose source went away or became unreadable meanwhile says so rather than what the render made of it.
JobError explained(const QString& sourcePath, JobError failure)
{
    if (failure.kind == JobError::Kind::cancelled) {
        return failure;
    }
    if (auto problem = sourceProblem(sourcePath)) {
        return *problem;
    }
    return failure;
}

// A private source stays private: the output gets the source's read and write bits, limited by the umask.
void copyPermissions(const QString& sourcePath, int outputDescriptor)
{
    struct stat info {};
    if (::stat(QFile::encodeName(sourcePath).constData(), &info) != 0) {
        return;
    }
    ::fchmod(outputDescriptor, (info.st_mode & 0666) & ~processUmask());
}

// A source whose header promises more than could be decoded was cut short (an interrupted copy or download): the
// render holds only what is there, so the job fails rather than place a shortened copy.
JobError endedEarly(const EngineRendered& rendered)
{
    const double rate = double(std::max(1, rendered.sourceSampleRate));
    // Undecodable stretches are missing too; they are reported as damage of their own.
    double skipped = 0;
    for (const auto& [start, end] : rendered.undecodable) {
        skipped += end - start;
    }
    return JobError::endedEarly(double(rendered.sourceFrames) / rate + skipped,
                                double(rendered.expectedSourceFrames) / rate);
}

std::optional<double> finiteOrAbsent(double value)
{
    if (std::isfinite(value)) {
        return value;
    }
    return std::nullopt;
}

// Plain path comparison after removing "." and ".."; when the destination already exists its
// resolved path is compared as well, so a linked folder cannot lead back onto the source.
bool isSameFile(const QString& sourcePath, const QString& destinationPath)
{
    if (sourcePath == destinationPath) {
        return true;
    }
    // One stat for the usual destination that does not exist yet, rather than resolving each folder of its path.
    const QFileInfo destination(destinationPath);
    if (!destination.exists()) {
        return false;
    }
    const QString canonicalDestination = destination.canonicalFilePath();
    return !canonicalDestination.isEmpty() && canonicalDestination == QFileInfo(sourcePath).canonicalFilePath();
}

} // namespace

int LoudnessProcessingService::outputSampleRate(SampleRateMode mode)
{
    switch (mode) {
    case SampleRateMode::preserveOriginal:
        return keptSampleRate;
    case SampleRateMode::rate44100:
        return 44100;
    case SampleRateMode::rate48000:
        return 48000;
    }
    return keptSampleRate;
}

namespace {

// The temporary name must fit the same limit as the final one, so it holds a shortened copy of it. It names the
// host and process that render it, so a later run can remove it once that process is gone.
QString partPathFor(const QString& destinationPath)
{
    const QFileInfo destinationInfo(destinationPath);
    const QString prefix = QStringLiteral(".svpart-") + HostProcess::ownerTag() + QLatin1Char('-') +
                           QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper() + QLatin1Char('-');
    return destinationInfo.dir().filePath(
        prefix +
        OutputPlacement::fittedName(destinationInfo.fileName(), NAME_MAX - OutputPlacement::encodedLength(prefix)));
}

// The item's message when the output's numbered name lost characters to fit the file system's limit.
std::optional<JobWarning> shortenedName(const AudioFileItem& item, const ProcessingSettings& settings,
                                        const QString& outputFileName)
{
    QString full = FilePaths::baseName(item.sourceURL.fileName());
    if (settings.addPrefix && !settings.prefix.isEmpty() && !settings.prefix.contains(QLatin1Char('/')) &&
        !full.startsWith(settings.prefix)) {
        full = settings.prefix + full;
    }
    static const QRegularExpression number(QStringLiteral(" [0-9]+$"));
    const QString stem = FilePaths::baseName(outputFileName).remove(number);
    // Cut only when the whole stem with its number would not have fitted.
    const QString tail = outputFileName.mid(stem.size());
    if (stem.size() < full.size() && full.startsWith(stem) && OutputPlacement::encodedLength(full + tail) > NAME_MAX) {
        return JobWarning::nameShortened(outputFileName);
    }
    return std::nullopt;
}

} // namespace

Result<ProcessingResult, JobError>
LoudnessProcessingService::process(const AudioFileItem& item, const QUrl& destination, const OutputEncoding& encoding,
                                   const ProcessingSettings& settings, const CancellationTokenPtr& cancellation,
                                   const JobProgress& progress) const
{
    return process(JobPlanner::Job{item, encoding, destination}, settings, cancellation, progress);
}

Result<ProcessingResult, JobError> LoudnessProcessingService::process(const JobPlanner::Job& job,
                                                                      const ProcessingSettings& settings,
                                                                      const CancellationTokenPtr& cancellation,
                                                                      const JobProgress& progress) const
{
    const AudioFileItem& item = job.item;
    const QUrl& destination = job.destination;
    const OutputEncoding& encoding = job.encoding;
    const QString sourcePath = QDir::cleanPath(item.sourceURL.toLocalFile());
    const QString destinationPath = QDir::cleanPath(destination.toLocalFile());
    if (isSameFile(sourcePath, destinationPath)) {
        return JobError::destinationEqualsSource();
    }
    if (OutputPlacement::encodedLength(destination.fileName()) > NAME_MAX ||
        OutputPlacement::encodedLength(destinationPath) >= PATH_MAX) {
        return JobError::nameTooLong(destination.fileName());
    }
    if (auto problem = sourceProblem(sourcePath)) {
        return *problem;
    }
    if (encoding.isVideo()) {
        return processVideo(job, settings, cancellation, progress);
    }
    if (job.everyAudioTrack && !job.audioTrack) {
        return EveryTrackProcessing(*m_renderer, *this).process(job, settings, cancellation, progress);
    }

    ProcessingResult result;
    result.sourceFileName = item.sourceURL.fileName();
    result.outputFileName = destination.fileName();
    result.outcome = ProcessingOutcome::success;

    // A source changed since its measurement (replaced, re-exported) is measured again.
    // So is one measured with the other dual-mono choice.
    const bool stale =
        settings.normalizeLoudness && ((item.measuredStamp && SourceStamp::of(sourcePath) != item.measuredStamp) ||
                                       item.measuredDualMono != settings.dualMono);
    const bool measures = settings.normalizeLoudness && (!item.measurement || stale);
    std::vector<double> weights;
    if (measures) {
        weights.push_back(JobPasses::measureWeight);
    }
    weights.push_back(encoding.isLossy() ? JobPasses::lossyRenderWeight : JobPasses::plainRenderWeight);
    // PCM and FLAC are measured as they are written; a lossy output is decoded once more.
    if (settings.normalizeLoudness && m_verifies && encoding.isLossy()) {
        weights.push_back(JobPasses::measureWeight);
    }
    const JobPasses passes(progress, std::move(weights));
    const int renderPass = int(measures);
    std::optional<NormalizationPlan> plan;
    // A job measuring a file outside an album asks the engine once: measure, plan, render and verify.
    const bool oneRequest =
        measures && !item.albumGain && !job.audioTrack && !LoudnessAnalysisService::isVideo(item.sourceURL);
    QString partPath;
    std::optional<Result<EngineRendered, JobError>> outcome;
    if (settings.normalizeLoudness) {
        const double target = settings.effectiveTargetLUFS();
        LoudnessMeasurement measurement;
        // Taken before the read, so a change while it is read makes the kept measurement stale.
        const std::optional<SourceStamp> stamp = measures ? SourceStamp::of(sourcePath) : std::nullopt;
        std::optional<Result<EngineNormalized, JobError>> normalized;
        OutputFolders folders;
        if (oneRequest) {
            if (auto error = folders.create(destinationPath)) {
                return *error;
            }
            partPath = partPathFor(destinationPath);
            normalized = m_renderer->normalize(
                NormalizeJob{item.sourceURL.toLocalFile(), partPath,
                             encoding.renderSpec(outputSampleRate(settings.sampleRateMode), 0.0),
                             EnginePlanInputs{target, settings.truePeakCeiling,
                                              NormalizationPlan::allowanceFor(settings, item.albumGain)},
                             settings.dualMono, m_verifies},
                cancellation, passes.forRender(renderPass));
        }
        if (normalized && !normalized->isOk()) {
            QFile::remove(partPath);
            folders.removeCreated();
            return explained(sourcePath, normalized->error());
        }
        if (normalized) {
            const EngineNormalized& answer = normalized->value();
            measurement = LoudnessAnalysisService::measurementFor(answer.source, target);
            result.sourceMeasurement = ProcessingResult::SourceMeasurement{measurement, stamp, settings.dualMono};
            plan = NormalizationPlan::fromGainPlan(answer.plan);
            outcome = answer.rendered;
        } else if (!measures) {
            measurement = *item.measurement;
        } else {
            const auto analysis = m_analyzer->analyze(item.sourceURL, target, AnalysisOptions{settings.dualMono},
                                                      cancellation, passes.pass(0));
            if (!analysis.isOk()) {
                folders.removeCreated();
                return explained(sourcePath, analysis.error());
            }
            measurement = analysis.value();
            result.sourceMeasurement = ProcessingResult::SourceMeasurement{measurement, stamp, settings.dualMono};
        }
        if (!outcome && cancellation && cancellation->isCancelled()) {
            return JobError::cancelled();
        }

        // The planner's plan, unless the job measured afresh.
        if (!plan) {
            plan = !measures && job.gainPlan ? *job.gainPlan
                                             : NormalizationPlan::of(measurement, settings, item.albumGain);
        }
        if (item.albumGain) {
            result.album = item.albumGain->album;
            result.albumGain = item.albumGain->gain;
            result.albumLUFS = finiteOrAbsent(item.albumGain->loudness);
        }
        result.originalLUFS = finiteOrAbsent(measurement.inputI);
        result.plannedLUFS = finiteOrAbsent(plan->plannedLUFS);
        result.plannedTruePeak = finiteOrAbsent(plan->plannedTruePeak);
        // Until the output is measured, the plan stands for it.
        result.finalLUFS = result.plannedLUFS;
        result.truePeak = result.plannedTruePeak;
        result.appliedGain = plan->plannedGain;
        result.sourceTruePeak = finiteOrAbsent(measurement.inputTP);
        result.loudnessRange = finiteOrAbsent(measurement.inputLRA);
        result.sourceMomentaryMax = finiteOrAbsent(measurement.momentaryMax);
        result.sourceShortTermMax = finiteOrAbsent(measurement.shortTermMax);
        if (plan->isUnmeasurable()) {
            result.outcome = ProcessingOutcome::unmeasurable;
            result.warnings = {JobWarning::tooQuietToMeasure()};
        } else if (item.albumGain) {
            result.outcome = ProcessingOutcome::albumTrack;
        } else if (plan->isPeakLimited) {
            result.outcome = ProcessingOutcome::peakLimited;
        }
        if (plan->isPeakLimited) {
            result.warnings = {JobWarning::peakLimited(target)};
        }
    }
    // A file with no loudness to place is copied without gain, limiter or verification.
    const bool placesLoudness = plan && !plan->isUnmeasurable();
    const double allowance = placesLoudness ? NormalizationPlan::allowanceFor(settings, item.albumGain) : 0.0;
    const bool verifies = placesLoudness && m_verifies;

    if (!outcome) {
        if (auto error = OutputFolders().create(destinationPath)) {
            return *error;
        }
        partPath = partPathFor(destinationPath);
        EngineRenderSpec spec = encoding.renderSpec(outputSampleRate(settings.sampleRateMode), 0.0);
        spec.audioTrack = job.audioTrack;
        const EngineNormalizeRequest planned{{{}, {}, spec},
                                             {settings.effectiveTargetLUFS(), settings.truePeakCeiling, allowance},
                                             settings.dualMono,
                                             m_verifies};
        const EngineRenderRequest render =
            plan ? EngineMessages::renderRequestFor(planned, plan->gainPlan(), result.sourceTruePeak.value_or(NAN))
                 : planned.render;
        outcome = m_renderer->render({item.sourceURL.toLocalFile(), partPath, render.spec, render.verify}, cancellation,
                                     passes.forRender(renderPass));
    }
    if (!outcome->isOk()) {
        // A render stopped midway (cancelled, engine ended, disk full) leaves no partial file.
        QFile::remove(partPath);
        return explained(sourcePath, outcome->error());
    }
    // A render that finished while the batch was being cancelled still counts as cancelled.
    if (cancellation && cancellation->isCancelled()) {
        QFile::remove(partPath);
        return JobError::cancelled();
    }
    // Without a rendered file the old destination must stay where it is.
    if (!QFileInfo::exists(partPath)) {
        return JobError::writeFailed(QStringLiteral("The rendered file was not written"));
    }
    const EngineRendered& written = outcome->value();
    if (written.sourceEndedEarly) {
        QFile::remove(partPath);
        return endedEarly(written);
    }
    if (verifies && !written.output) {
        QFile::remove(partPath);
        return JobError::writeFailed(QStringLiteral("The written file could not be read back: not measured"));
    }
    QList<JobWarning> notices;
    if (written.coverDropped) {
        notices.append(JobWarning::coverNotKept());
    }
    if (written.downmixed) {
        notices.append(JobWarning::downmixedToStereo());
    }
    // Whatever was measured or placed from here on must be the file the engine made.
    RenderedFile rendered;
    if (!rendered.open(partPath, written)) {
        return JobError::outputChanged();
    }
    // Packets the decoder refused left gaps in the render: a damaged source fails unless accepted.
    if (written.skippedPackets > 0) {
        if (!settings.acceptDamaged) {
            QFile::remove(partPath);
            return JobError::undecodableStretches(written.undecodable);
        }
        notices.append(JobWarning::renderedDespiteDamage(written.undecodable));
    }
    if (placesLoudness && written.firstLoweringDB > 0) {
        // The limiter's allowance did not reach: the gain came down instead, and the target is not met.
        const double lowered = written.firstLoweringDB;
        plan->plannedGain -= lowered;
        plan->plannedLUFS -= lowered;
        plan->limiterReduction = allowance;
        plan->isPeakLimited = true;
        result.appliedGain = written.gainDB;
        result.plannedLUFS = finiteOrAbsent(plan->plannedLUFS);
        result.finalLUFS = result.plannedLUFS;
        if (!item.albumGain) {
            result.outcome = ProcessingOutcome::peakLimited;
        }
        result.warnings = {JobWarning::peakLimited(settings.effectiveTargetLUFS())};
    }
    if (verifies) {
        judge(written, encoding, settings, allowance, *plan, item.albumGain.has_value(), result);
    }
    // What shows as "0.0" counts as nothing taken.
    if (written.limiterReductionDB >= 0.05) {
        result.limiterReduction = written.limiterReductionDB;
    }
    // Said in the item's message rather than lost silently; a line of its own under any shortfall.
    result.warnings += notices;
    const auto placed = placeRendered(rendered, sourcePath, partPath, destinationPath, job);
    if (!placed.isOk()) {
        return placed.error();
    }
    result.outputFileName = QFileInfo(placed.value()).fileName();
    if (const auto shortened = shortenedName(item, settings, result.outputFileName)) {
        result.warnings.append(*shortened);
    }
    return result;
}

Result<ProcessingResult, JobError> LoudnessProcessingService::processVideo(const JobPlanner::Job& job,
                                                                           const ProcessingSettings& settings,
                                                                           const CancellationTokenPtr& cancellation,
                                                                           const JobProgress& progress) const
{
    const QString sourcePath = QDir::cleanPath(job.item.sourceURL.toLocalFile());
    const QString destinationPath = QDir::cleanPath(job.destination.toLocalFile());
    if (auto error = OutputFolders().create(destinationPath)) {
        return *error;
    }
    const QString partPath = partPathFor(destinationPath);
    const auto written = VideoProcessing(*m_renderer).process(job, settings, partPath, cancellation, progress);
    if (!written) {
        return explained(sourcePath, written.error());
    }
    RenderedFile rendered;
    if (!rendered.open(partPath, written.value().identity)) {
        return JobError::outputChanged();
    }
    const auto placed = placeRendered(rendered, sourcePath, partPath, destinationPath, job);
    if (!placed.isOk()) {
        return placed.error();
    }
    ProcessingResult result = written.value().result;
    result.outputFileName = QFileInfo(placed.value()).fileName();
    return result;
}

void LoudnessProcessingService::judge(const EngineRendered& written, const OutputEncoding& encoding,
                                      const ProcessingSettings& settings, double allowance,
                                      const NormalizationPlan& plan, bool albumTrack, ProcessingResult& result)
{
    const double ceiling = settings.truePeakCeiling;
    const LoudnessMeasurement measured =
        LoudnessAnalysisService::measurementFor(*written.output, settings.effectiveTargetLUFS());
    const double plannedLUFS = written.plannedLUFS;
    const bool heldByCeiling = plan.isPeakLimited || written.loweredToCeiling;
    const double took = written.limiterReductionDB;
    result.appliedGain = written.gainDB;
    if (written.loweredToCeiling) {
        result.plannedLUFS = finiteOrAbsent(plannedLUFS);
        result.plannedTruePeak = ceiling;
    }
    result.measuredLUFS = finiteOrAbsent(measured.inputI);
    result.measuredTruePeak = finiteOrAbsent(measured.inputTP);
    // The output's own reading is what the file is, whatever was planned.
    result.finalLUFS = result.measuredLUFS;
    result.truePeak = result.measuredTruePeak;
    result.measuredMomentaryMax = finiteOrAbsent(measured.momentaryMax);
    result.measuredShortTermMax = finiteOrAbsent(measured.shortTermMax);
    // Judged on what was written, after any corrective render.
    if (settings.deliverySpec) {
        result.delivery = DeliveryCheck::evaluate(*settings.deliverySpec, measured);
    }
    const double target = settings.effectiveTargetLUFS();
    const double loudnessTolerance = encoding.isLossy() ? lossyLoudnessTolerance : pcmLoudnessTolerance;
    const bool measurable = std::isfinite(measured.inputI);
    const bool atTarget = measurable && std::abs(measured.inputI - target) <= loudnessTolerance;
    // The limiter at the end of its allowance leaves a file short of the target as the ceiling does.
    const bool heldByLimiter = allowance > 0 && took >= 0.05 && measurable && measured.inputI < target;
    if (albumTrack) {
        result.outcome = ProcessingOutcome::albumTrack;
    } else if (atTarget) {
        result.outcome = ProcessingOutcome::success;
    } else if (heldByCeiling || heldByLimiter) {
        result.outcome = ProcessingOutcome::peakLimited;
    } else {
        result.outcome = ProcessingOutcome::offTarget;
    }
    QList<JobWarning> lines;
    if (result.outcome == ProcessingOutcome::peakLimited || (albumTrack && heldByCeiling)) {
        lines.append(JobWarning::peakLimited(target));
    }
    // How far the output landed from where its plan put it.
    if (result.outcome != ProcessingOutcome::success && measurable && std::isfinite(plannedLUFS) &&
        std::abs(measured.inputI - plannedLUFS) > loudnessTolerance) {
        lines.append(JobWarning::loudnessOff(measured.inputI, plannedLUFS));
    } else if (result.outcome == ProcessingOutcome::offTarget && measurable) {
        lines.append(JobWarning::loudnessOff(measured.inputI, target));
    }
    if (!encoding.isLossy() && std::isfinite(measured.inputTP) && measured.inputTP - ceiling > pcmPeakTolerance) {
        lines.append(JobWarning::peakOver(measured.inputTP, ceiling));
    }
    result.warnings = lines;
}

Result<QString, JobError> LoudnessProcessingService::placeRendered(const RenderedFile& rendered,
                                                                   const QString& sourcePath, const QString& partPath,
                                                                   const QString& destinationPath,
                                                                   const JobPlanner::Job& job)
{
    copyPermissions(sourcePath, rendered.descriptor());
    // The name is moved, not the descriptor: it must still lead to this file at the last moment.
    if (!rendered.isAt(partPath)) {
        return JobError::outputChanged();
    }
    return job.replacing ? placeOver(partPath, destinationPath, *job.replacing) : place(partPath, destinationPath);
}

Result<QString, JobError> LoudnessProcessingService::place(const QString& partPath, const QString& destinationPath)
{
    // The destination was free when the run was planned; whatever appeared there since is kept,
    // and the render takes the next free number.
    const QDir folder = QFileInfo(destinationPath).dir();
    QString target = destinationPath;
    for (int attempt = 0; attempt < maxPlacementAttempts; ++attempt) {
        const int code = OutputPlacement::moveWithoutReplacing(partPath, target);
        if (code == 0) {
            return target;
        }
        if (code == ENAMETOOLONG) {
            QFile::remove(partPath);
            return JobError::nameTooLong(QFileInfo(target).fileName());
        }
        if (code != EEXIST) {
            QFile::remove(partPath);
            return JobError::fromErrno(code, qt_error_string(code));
        }
        target = folder.filePath(OutputPlacement::nextNumberedName(QFileInfo(target).fileName()));
    }
    QFile::remove(partPath);
    return JobError::writeFailed(qt_error_string(EEXIST));
}

Result<QString, JobError> LoudnessProcessingService::placeOver(const QString& partPath, const QString& destinationPath,
                                                               const JobPlanner::Job::Replacing& stale)
{
    // Replaced only while it is still what the record says; anything changed since is kept, and the render
    // takes the next free number beside it.
    struct stat info {};
    if (::lstat(QFile::encodeName(destinationPath).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        qint64(info.st_size) == stale.size &&
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec == stale.modified &&
        ::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(destinationPath).constData()) == 0) {
        return destinationPath;
    }
    return place(partPath, destinationPath);
}
