#include "ffmpeg/FFmpegRunner.h"

#include "ffmpeg/ResourceFolder.h"

FFmpegRunner FFmpegRunner::bundled()
{
    return FFmpegRunner(ResourceFolder::ffmpegPath());
}

Result<FFmpegResult, FFmpegError> FFmpegRunner::run(const QStringList& arguments,
                                                    const CancellationTokenPtr& cancellation) const
{
    Q_UNUSED(arguments)
    Q_UNUSED(cancellation)
    return FFmpegError::binaryNotFound(); // the process handling comes with the engine
}
