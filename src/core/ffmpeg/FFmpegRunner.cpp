#include "ffmpeg/FFmpegRunner.h"

#include "ffmpeg/ResourceFolder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Poll interval of the cancellation watch.
constexpr int pollMilliseconds = 50;

// How long a child may take to honour SIGTERM before it is killed: a process
// stuck in the kernel (a dead network mount) must not hold a cancel for ever.
constexpr int terminateGraceMilliseconds = 2000;

// ffmpeg echoes tags in whatever bytes the file holds (Latin-1 is common);
// invalid sequences become U+FFFD so the rest of the stream, the measurement
// included, is kept.
QString lenientUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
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
    // The child dies with the thread that started it, which waits in this call for as long as the child
    // runs: even a killed Sonavel leaves no ffmpeg behind. A parent that died before prctl is caught by getppid.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1) || process.error() == QProcess::FailedToStart) {
        return FFmpegError::launchFailed(process.errorString());
    }

    // waitForFinished drains both pipes while it waits, so a chatty process never blocks.
    QElapsedTimer sinceTerminate;
    bool killed = false;
    while (process.state() != QProcess::NotRunning) {
        if (!sinceTerminate.isValid() && cancellation && cancellation->isCancelled()) {
            process.terminate();
            sinceTerminate.start();
        } else if (!killed && sinceTerminate.isValid() && sinceTerminate.elapsed() >= terminateGraceMilliseconds) {
            process.kill();
            killed = true;
        }
        process.waitForFinished(pollMilliseconds);
    }

    // error() stays at Timedout after any timed-out poll, so only the exit status tells the outcome;
    // after a crash exit Qt reports the signal number as the exit code.
    FFmpegResult result;
    result.exitCode = process.exitCode();
    result.endedBySignal = process.exitStatus() == QProcess::CrashExit;
    result.stdoutText = lenientUtf8(process.readAllStandardOutput());
    result.stderrText = lenientUtf8(process.readAllStandardError());
    return result;
}
