/*
 * Derives installed paths from the executable's own folder, not the working directory, so a
 * QCoreApplication must exist first; an executable in /opt/x/bin gives /opt/x/share/sonavel.
 */
#include "base/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppPaths {

QString path()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/sonavel"));
}

std::optional<QString> enginePath()
{
    const QString candidate =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/sonavel/sonavel-engine"));
    if (!QFileInfo(candidate).isExecutable()) {
        return std::nullopt;
    }
    return candidate;
}

} // namespace AppPaths
