#include "cli/ResourceFailure.h"

#include "cli/CliTexts.h"
#include "cli/ExitStatus.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

QByteArray outOfMemoryLine;
QByteArray threadFailedLine;
QByteArray internalErrorLine;
QtMessageHandler previousHandler = nullptr;

[[noreturn]] void stop(const QByteArray& line)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    // The engines end with this process (their parent-death signal); its temporary files go with the next run.
    ::_exit(ExitStatus::failed);
}

void onTerminate()
{
    try {
        if (const std::exception_ptr current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (const std::bad_alloc&) {
        stop(outOfMemoryLine);
    } catch (...) {
    }
    stop(internalErrorLine);
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt's thread pool only warns when it cannot start a thread, and the job queued for it never runs.
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
        stop(threadFailedLine);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

} // namespace

namespace ResourceFailure {

void install()
{
    const QString program = CliTexts::programName() + QStringLiteral(": ");
    outOfMemoryLine = (program + CliTexts::outOfMemory() + u'\n').toUtf8();
    threadFailedLine = (program + CliTexts::threadFailed() + u'\n').toUtf8();
    internalErrorLine = (program + CliTexts::internalError() + u'\n').toUtf8();
    std::set_terminate(onTerminate);
    previousHandler = qInstallMessageHandler(onMessage);
}

} // namespace ResourceFailure
