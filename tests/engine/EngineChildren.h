#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <vector>

// The engines this process has started and not yet reaped, by process id: its children that run
// sonavel-engine, read from /proc, so the tests look at the pool from outside.
inline std::vector<int> engineChildren()
{
    std::vector<int> pids;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile children(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& word : children.readAll().split(' ')) {
            bool number = false;
            const int pid = word.trimmed().toInt(&number);
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (number && command.open(QIODevice::ReadOnly) &&
                QFileInfo(QFile::decodeName(command.readAll().split('\0').value(0))).fileName() ==
                    QStringLiteral("sonavel-engine")) {
                pids.push_back(pid);
            }
        }
    }
    return pids;
}
