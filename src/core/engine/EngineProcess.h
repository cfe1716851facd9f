#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// One running sonavel-engine: its process id and the socket that is its standard input and output.
// Any thread may drive it, one at a time; plain descriptors have no thread affinity, unlike QProcess.
class EngineProcess {
public:
    enum class ReadStatus { line, stopped, timedOut, cancelled };

    EngineProcess(pid_t pid, int socket)
        : m_pid(pid)
        , m_socket(socket)
    {
    }
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // fork + exec with the socket on stdin and stdout, stderr on /dev/null, in its own process
    // group, killed when the calling thread ends (PR_SET_PDEATHSIG). Absent with errno set on failure.
    static std::optional<std::pair<pid_t, int>> spawn(const QByteArray& program, const QList<QByteArray>& arguments);

    // Writes one request line; false when the engine is gone.
    bool writeLine(const QByteArray& line);
    // Waits for the next line, checking `isCancelled` every 50 ms; gives up after `quietMilliseconds`
    // without a line.
    template <typename CancelCheck>
    ReadStatus readLine(QByteArray& line, int quietMilliseconds, CancelCheck isCancelled);

    // False once the process has ended (it is reaped then).
    bool isAlive();
    // After its output ended: waits briefly for the process to end and answers the signal that
    // ended it, or 0 (it exited, or is still running and is then killed).
    int endingSignal();
    // SIGKILL and reap; safe to call twice.
    void kill();
    pid_t pid() const { return m_pid; }

private:
    // One poll step: appends what arrived; false at end of stream or on error.
    bool fill(int timeoutMilliseconds, bool& gotData);
    std::optional<QByteArray> takeLine();

    pid_t m_pid = -1;
    int m_socket = -1;
    QByteArray m_buffer;
};

template <typename CancelCheck>
EngineProcess::ReadStatus EngineProcess::readLine(QByteArray& line, int quietMilliseconds, CancelCheck isCancelled)
{
    constexpr int pollMilliseconds = 50;
    int quiet = 0;
    for (;;) {
        if (auto next = takeLine()) {
            line = *next;
            return ReadStatus::line;
        }
        if (isCancelled()) {
            return ReadStatus::cancelled;
        }
        if (quiet >= quietMilliseconds) {
            return ReadStatus::timedOut;
        }
        bool gotData = false;
        if (!fill(pollMilliseconds, gotData)) {
            if (auto last = takeLine()) {
                line = *last;
                return ReadStatus::line;
            }
            return ReadStatus::stopped;
        }
        quiet = gotData ? 0 : quiet + pollMilliseconds;
    }
}
