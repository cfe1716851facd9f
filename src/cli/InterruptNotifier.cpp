/*
 * Carries signals from a handler into the Qt event loop through a pipe. The constructor opens the
 * pipe, installs the handler and attaches a socket notifier; the handler writes a byte, and drain
 * reads it and emits interrupted. The pipe and the installed flags are global because a signal
 * handler receives no object pointer.
 */
#include "cli/InterruptNotifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The signals this process handles: one ignored at start (nohup, a background job) stays ignored.
bool installed[std::size(handledSignals)] = {};

bool ignoredAtStart(int signal)
{
    struct sigaction current {};
    // With a null new action, sigaction only reads the current one and changes nothing.
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void restoreDefaults()
{
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        if (installed[i]) {
            std::signal(handledSignals[i], SIG_DFL);
            installed[i] = false;
        }
    }
}

extern "C" void onInterrupt(int signal)
{
    // write may change errno, which the code that was interrupted may be about to read.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds an unread interrupt; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject* parent)
    : QObject(parent)
{
    // Close-on-exec, so the engines do not inherit the pipe.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Lets many system calls cut short by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        if (ignoredAtStart(handledSignals[i])) {
            continue;
        }
        if (::sigaction(handledSignals[i], &action, nullptr) != 0) {
            // Setup is all or nothing: handlers already installed are taken back, and m_notifier
            // stays null, so isInstalled returns false.
            restoreDefaults();
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            pipeEnds[0] = pipeEnds[1] = -1;
            return;
        }
        installed[i] = true;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptNotifier::drain);
}

InterruptNotifier::~InterruptNotifier()
{
    if (!m_notifier) {
        return;
    }
    // The handlers go before the pipe is closed, or a late signal would write to a closed
    // descriptor.
    restoreDefaults();
    delete m_notifier;
    m_notifier = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void InterruptNotifier::drain()
{
    char buffer[64];
    int first = 0;
    ssize_t n = 0;
    // Emptying the pipe merges waiting signals into one emission: SIGINT followed by SIGTERM emits
    // 2, the number of SIGINT.
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        if (first == 0) {
            first = static_cast<unsigned char>(buffer[0]);
        }
    }
    if (first != 0) {
        Q_EMIT interrupted(first);
    }
}
