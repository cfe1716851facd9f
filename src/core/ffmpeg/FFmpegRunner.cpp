#include "ffmpeg/FFmpegRunner.h"

#include "ffmpeg/ResourceFolder.h"

#include <QByteArray>
#include <QProcess>
#include <QStringDecoder>

#include <unistd.h>

namespace {

// Poll interval of the cancellation watch.
constexpr int pollMilliseconds = 50;

// A stream that is not valid UTF-8 is dropped whole rather than repaired.
QString strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return {};
    }
    return text;
}

} // namespace

FFmpegRunner FFmpegRunner::bundled()
{
    return FFmpegRunner(ResourceFolder::ffmpegPath());
}

Result<FFmpegResult, FFmpegError> FFmpegRunner::run(const QStringList& arguments,
                                                    const CancellationTokenPtr& cancellation) const
{
    if (!m_binaryPath) {
        return FFmpegError::binaryNotFound();
    }

    QProcess process;
    process.setProgram(*m_binaryPath);
    process.setArguments(arguments);
    // ffmpeg must never read the user's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group: a Ctrl-C in the terminal reaches only us, and we
    // stop the run through the token, so a cancelled render reads as cancelled.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1) || process.error() == QProcess::FailedToStart) {
        return FFmpegError::launchFailed(process.errorString());
    }

    // waitForFinished drains both pipes while it waits, so a chatty process never blocks.
    bool terminateRequested = false;
    while (process.state() != QProcess::NotRunning) {
        if (!terminateRequested && cancellation && cancellation->isCancelled()) {
            process.terminate();
            terminateRequested = true;
        }
        process.waitForFinished(pollMilliseconds);
    }

    // error() stays at Timedout after any timed-out poll, so only the exit status tells the outcome;
    // after a crash exit Qt reports the signal number as the exit code.
    FFmpegResult result;
    result.exitCode = process.exitCode();
    result.stdoutText = strictUtf8(process.readAllStandardOutput());
    result.stderrText = strictUtf8(process.readAllStandardError());
    return result;
}
