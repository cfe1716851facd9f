/*
 * Finds which paths are open for writing by walking the processes in /proc, matching their
 * descriptor links against the set and reading the access mode from fdinfo. The links name
 * resolved paths, so a path that runs through a symbolic link would not match. A process that ends
 * or cannot be read midway is passed over.
 */
#include "cli/OpenWriters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

namespace OpenWriters {

QSet<QString> among(const QSet<QString>& paths)
{
    QSet<QString> writing;
    if (paths.isEmpty()) {
        return writing;
    }
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        const QStringList fds = QDir(fdFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& fd : fds) {
            const QString target = QFileInfo(fdFolder + u'/' + fd).symLinkTarget();
            // One writer is enough, so a path already found is not looked up again.
            if (!paths.contains(target) || writing.contains(target)) {
                continue;
            }
            QFile info(QStringLiteral("/proc/") + pid + QStringLiteral("/fdinfo/") + fd);
            if (!info.open(QIODevice::ReadOnly)) {
                continue;
            }
            for (const QByteArray& line : info.readAll().split('\n')) {
                if (line.startsWith("flags:")) {
                    bool ok = false;
                    // The flags are octal and their lowest two bits hold the access mode: 0100001
                    // is write-only and counts, 0100000 is read-only and does not.
                    const int flags = line.mid(6).trimmed().toInt(&ok, 8);
                    if (ok && (flags & O_ACCMODE) != O_RDONLY) {
                        writing.insert(target);
                    }
                    break;
                }
            }
        }
    }
    return writing;
}

} // namespace OpenWriters
