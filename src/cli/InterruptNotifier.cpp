#include "cli/InterruptNotifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signal)
{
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
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            for (const int installed : handledSignals) {
                std::signal(installed, SIG_DFL);
            }
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            pipeEnds[0] = pipeEnds[1] = -1;
            return;
        }
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptNotifier::drain);
}

InterruptNotifier::~InterruptNotifier()
{
    if (!m_notifier) {
        return;
    }
    for (const int signal : handledSignals) {
        std::signal(signal, SIG_DFL);
    }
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
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        if (first == 0) {
            first = static_cast<unsigned char>(buffer[0]);
        }
    }
    if (first != 0) {
        Q_EMIT interrupted(first);
    }
}
