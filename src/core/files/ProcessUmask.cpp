#include "files/ProcessUmask.h"

#include <QFile>

mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Files under /proc state no size, so the whole text is read at once rather than line by line to the end.
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) {
                    return mode_t(mask);
                }
            }
        }
    }
    return 022;
}
