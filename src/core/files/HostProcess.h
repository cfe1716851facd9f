#pragma once

#include <QString>

#include <optional>

// Names that carry the host and process that made a file, so a later run can tell a file a live process
// still uses from one a dead process left behind.
namespace HostProcess {

// This machine's name as it goes into file names: letters, digits and dots, at most 32 bytes.
QString hostTag();
// This process's id.
qint64 processId();
// "host-pid", the owner part of the names this process makes.
QString ownerTag();

// Whether the process `pid` on `host` is known to be gone: only a process on this host can be checked.
bool isGone(const QString& host, qint64 pid);

// The host and pid of an owner part "host-pid" at the start of `text`, followed by `-` or the end.
struct Owner {
    QString host;
    qint64 pid = 0;
};
std::optional<Owner> parseOwner(const QString& text);

} // namespace HostProcess
