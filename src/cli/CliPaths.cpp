#include "cli/CliPaths.h"

#include <QDir>
#include <QFileInfo>

namespace CliPaths {

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace CliPaths
