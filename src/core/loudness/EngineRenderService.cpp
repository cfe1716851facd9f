#include "loudness/EngineRenderService.h"

#include "text/L.h"

#include <QFile>

using namespace Qt::StringLiterals;

ProcessingFailure EngineRenderService::failureFor(const EngineFailure& failure)
{
    switch (failure.kind) {
    case EngineFailure::Kind::engineMissing:
        return ProcessingError::engineMissing();
    case EngineFailure::Kind::launchFailed:
        return ProcessingError::engineMissing(failure.message);
    case EngineFailure::Kind::engineStopped:
        return failure.signal != 0 ? ProcessingError::engineStopped(failure.signal, {})
                                   : ProcessingError::engineStopped();
    case EngineFailure::Kind::engineUnresponsive:
        return ProcessingError::engineUnresponsive(failure.quietSeconds);
    case EngineFailure::Kind::cancelled:
        return ProcessingError::cancelled();
    case EngineFailure::Kind::fileFailed:
        break;
    }
    const QString& code = failure.code;
    const QString& text = failure.message;
    if (code == "diskFull"_L1) {
        return ProcessingError::diskFull(text);
    }
    if (code == "readOnlyDisk"_L1) {
        return ProcessingError::readOnlyDisk(text);
    }
    if (code == "permissionDenied"_L1) {
        return ProcessingError::permissionDenied(text);
    }
    if (code == "sourceMissing"_L1) {
        return ProcessingError::sourceMissing();
    }
    if (code == "cancelled"_L1) {
        return ProcessingError::cancelled();
    }
    if (code == "outOfMemory"_L1) {
        return ProcessingError::outOfMemory(text);
    }
    if (code == "unsupportedFormat"_L1) {
        return ProcessingError::damagedSource(L::notSupportedAudioFile() + u"\n"_s + text);
    }
    if (code == "unsupportedStream"_L1) {
        return ProcessingError::streamNotKept(text);
    }
    if (code == "other"_L1) {
        return ProcessingError::writeFailed(text);
    }
    // damagedSource, and whatever else the engine could not make of the file.
    return ProcessingError::damagedSource(text);
}

Result<EngineRendered, ProcessingFailure> EngineRenderService::render(const RenderJob& job,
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

Result<EngineTracks, ProcessingFailure> EngineRenderService::measureTracks(const QString& path, bool dualMono,
                                                                           const CancellationTokenPtr& cancellation,
                                                                           const RenderProgressCallback& progress) const
{
    const auto tracks = m_engines->tracks({QFile::encodeName(path), dualMono}, cancellation, progress);
    if (!tracks) {
        return failureFor(tracks.error());
    }
    return tracks.value();
}

Result<EngineRemuxed, ProcessingFailure> EngineRenderService::remux(const EngineRemuxRequest& request,
                                                                    const CancellationTokenPtr& cancellation,
                                                                    const RenderProgressCallback& progress) const
{
    const auto remuxed = m_engines->remux(request, cancellation, progress);
    if (!remuxed) {
        return failureFor(remuxed.error());
    }
    return remuxed.value();
}
