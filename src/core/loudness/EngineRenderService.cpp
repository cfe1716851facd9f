#include "loudness/EngineRenderService.h"

#include "loudness/EngineProcessFailure.h"
#include "loudness/LoudnessAnalysisService.h"

#include <QFile>

using namespace Qt::StringLiterals;

JobError EngineRenderService::failureFor(const EngineFailure& failure)
{
    if (auto processFailure = engineProcessFailure(failure)) {
        return *processFailure;
    }
    const QString& code = failure.code;
    const QString& text = failure.message;
    if (code == "diskFull"_L1) {
        return JobError::diskFull(text);
    }
    if (code == "readOnlyDisk"_L1) {
        return JobError::readOnlyDisk(text);
    }
    if (code == "permissionDenied"_L1) {
        return JobError::permissionDenied(text);
    }
    if (code == "sourceMissing"_L1) {
        return JobError::sourceMissing();
    }
    if (code == "cancelled"_L1) {
        return JobError::cancelled();
    }
    if (code == "outOfMemory"_L1) {
        return JobError::outOfMemory(text);
    }
    if (code == "unsupportedFormat"_L1) {
        return JobError::notAudio(text);
    }
    if (code == "unsupportedStream"_L1) {
        return JobError::streamNotKept(text);
    }
    if (code == "other"_L1) {
        return JobError::writeFailed(text);
    }
    // damagedSource, and whatever else the engine could not make of the file.
    return JobError::damagedSource(text);
}

Result<EngineRendered, JobError> EngineRenderService::render(const RenderJob& job,
                                                             const CancellationTokenPtr& cancellation,
                                                             const RenderProgressCallback& progress) const
{
    const auto rendered = m_engines->render(
        {QFile::encodeName(job.sourcePath), QFile::encodeName(job.outputPath), job.renderSpec, job.verify},
        cancellation, progress);
    if (!rendered) {
        return failureFor(rendered.error());
    }
    return rendered.value();
}

std::optional<Result<EngineNormalized, JobError>>
EngineRenderService::normalize(const NormalizeJob& job, const CancellationTokenPtr& cancellation,
                               const RenderProgressCallback& progress) const
{
    const EngineNormalizeRequest request{
        {QFile::encodeName(job.sourcePath), QFile::encodeName(job.outputPath), job.renderSpec},
        job.plan,
        job.dualMono,
        job.verifies};
    const auto normalized = m_engines->normalize(request, cancellation, progress);
    if (!normalized) {
        return failureFor(normalized.error());
    }
    if (const auto& failure = normalized.value().sourceFailure) {
        return LoudnessAnalysisService::failureFor({EngineFailure::Kind::fileFailed, failure->kind, failure->message});
    }
    return normalized.value();
}

Result<EngineTracks, JobError> EngineRenderService::measureTracks(const QString& path, bool dualMono,
                                                                  const CancellationTokenPtr& cancellation,
                                                                  const RenderProgressCallback& progress) const
{
    const auto tracks = m_engines->tracks({QFile::encodeName(path), dualMono}, cancellation, progress);
    if (!tracks) {
        return failureFor(tracks.error());
    }
    return tracks.value();
}

Result<EngineRemuxed, JobError> EngineRenderService::remux(const EngineRemuxRequest& request,
                                                           const CancellationTokenPtr& cancellation,
                                                           const RenderProgressCallback& progress) const
{
    const auto remuxed = m_engines->remux(request, cancellation, progress);
    if (!remuxed) {
        return failureFor(remuxed.error());
    }
    return remuxed.value();
}
