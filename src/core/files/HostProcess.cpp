/*
 * Builds the host-and-pid tag that goes into file names, and reads it back to tell whether the
 * process that made a file is gone.
 */
#include "files/HostProcess.h"

#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace HostProcess {

QString hostTag()
{
    // Worked out once per process. A dash in the machine name becomes an underscore ("my-pc" gives
    // "my_pc"), so parseOwner can split at the first dash.
    static const QString tag = [] {
        QString name;
        for (const QChar c : QSysInfo::machineHostName()) {
            const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
            name += plain || c == u'.' ? c : u'_';
            if (name.size() >= 32) {
                break;
            }
        }
        return name.isEmpty() ? QStringLiteral("host") : name;
    }();
    return tag;
}

qint64 processId()
{
    return ::getpid();
}

QString ownerTag()
{
    return hostTag() + u'-' + QString::number(processId());
}

bool isGone(const QString& host, qint64 pid)
{
    // Zero or a negative pid would make kill address process groups, and one above INT_MAX would
    // change in the cast.
    if (host != hostTag() || pid <= 0 || pid > INT_MAX) {
        return false;
    }
    // Signal 0 only tests for existence. EPERM means the process exists under another user, so
    // ESRCH alone counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::optional<Owner> parseOwner(const QString& text)
{
    const qsizetype dash = text.indexOf(u'-');
    if (dash <= 0) {
        return std::nullopt;
    }
    qsizetype end = dash + 1;
    while (end < text.size() && text.at(end).isDigit()) {
        ++end;
    }
    // "pc-412-a" gives host "pc" and pid 412; "pc-412a" and "pc-" are refused.
    if (end == dash + 1 || (end < text.size() && text.at(end) != u'-')) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 pid = text.mid(dash + 1, end - dash - 1).toLongLong(&ok);
    if (!ok || pid <= 0) {
        return std::nullopt;
    }
    return Owner{text.left(dash), pid};
}

} // namespace HostProcess
