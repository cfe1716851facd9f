#include "files/FileNamingService.h"

#include "files/FilePaths.h"

#include <QFileInfo>

namespace {

bool isTaken(const QString& path, const QSet<QString>& reserved)
{
    if (reserved.contains(path) || reserved.contains(FilePaths::caseFoldedKey(path))) {
        return true;
    }
    // A dangling link counts as taken too: renaming onto it would destroy the link.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QUrl FileNamingService::uniqueURL(const QUrl& wanted, const QSet<QString>& reserved) const
{
    const QString path = FilePaths::standardized(wanted);
    if (!isTaken(path, reserved)) {
        return wanted;
    }

    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const QString base = FilePaths::baseName(name);
    const QString extension = FilePaths::extension(name);
    for (qint64 n = 2;; ++n) {
        QString candidate = parent + base + QLatin1Char(' ') + QString::number(n);
        if (!extension.isEmpty()) {
            candidate += QLatin1Char('.') + extension;
        }
        if (!isTaken(candidate, reserved)) {
            return QUrl::fromLocalFile(candidate);
        }
    }
}
