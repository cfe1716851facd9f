#include "engine/EngineProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

EngineProcess::~EngineProcess()
{
    kill();
}

std::optional<std::pair<pid_t, int>> EngineProcess::spawn(const QByteArray& program, const QList<QByteArray>& arguments)
{
    int sockets[2];
    // Close-on-exec from the start, so no other child started meanwhile inherits our end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return std::nullopt;
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Everything the child touches is prepared before fork: only async-signal-safe calls follow it.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.constData()));
    }
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(sockets[1], STDIN_FILENO);
        ::dup2(sockets[1], STDOUT_FILENO);
        if (devNull >= 0) {
            ::dup2(devNull, STDERR_FILENO);
        }
        // Nothing of ours but the socket: descriptors opened without close-on-exec stay here.
        ::close_range(3, ~0U, 0);
        // Its own process group: a Ctrl-C in the terminal reaches only us.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    const int saved = errno;
    ::close(sockets[1]);
    if (devNull >= 0) {
        ::close(devNull);
    }
    if (pid < 0) {
        ::close(sockets[0]);
        errno = saved;
        return std::nullopt;
    }
    return std::pair{pid, sockets[0]};
}

bool EngineProcess::writeLine(const QByteArray& line)
{
    qsizetype offset = 0;
    while (offset < line.size()) {
        // MSG_NOSIGNAL: a dead engine gives EPIPE here, never a SIGPIPE that would end the application.
        const ssize_t written =
            ::send(m_socket, line.constData() + offset, static_cast<size_t>(line.size() - offset), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        offset += written;
    }
    return true;
}

bool EngineProcess::fill(int timeoutMilliseconds, bool& gotData)
{
    pollfd entry{m_socket, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMilliseconds);
    if (ready < 0) {
        return errno == EINTR;
    }
    if (ready == 0) {
        return true;
    }
    char chunk[4096];
    const ssize_t count = ::recv(m_socket, chunk, sizeof chunk, 0);
    if (count < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (count == 0) {
        return false;
    }
    m_buffer.append(chunk, count);
    gotData = true;
    return true;
}

std::optional<QByteArray> EngineProcess::takeLine()
{
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    return line;
}

bool EngineProcess::isAlive()
{
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    // An idle engine says nothing: anything readable is the end of its socket (it is exiting) or noise.
    pollfd entry{m_socket, POLLIN, 0};
    if (::poll(&entry, 1, 0) != 0) {
        kill();
        return false;
    }
    return true;
}

int EngineProcess::endingSignal()
{
    if (m_pid <= 0) {
        return 0;
    }
    // A closed socket means the process is ending; give it a moment to be reaped.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        int status = 0;
        const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
        if (reaped == m_pid) {
            m_pid = -1;
            return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        if (reaped < 0 && errno != EINTR) {
            return 0;
        }
        ::usleep(10000);
    }
    kill();
    return 0;
}

void EngineProcess::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}
