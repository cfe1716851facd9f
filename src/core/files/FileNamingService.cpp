#include "files/FileNamingService.h"

#include "files/FilePaths.h"

namespace {

bool isTaken(const QString& path, OutputReservations& reserved)
{
    if (reserved.paths.contains(path) || reserved.paths.contains(FilePaths::caseFoldedKey(path))) {
        return true;
    }
    // A dangling link counts as taken too: renaming onto it would destroy the link.
    return reserved.onDisk.isTaken(path);
}

QString numbered(const QString& path, qint64 n)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString extension = FilePaths::extension(name);
    const QString tail = QLatin1Char(' ') + QString::number(n) + (extension.isEmpty() ? QString() : u'.' + extension);
    // A name already at the file system's limit makes room for its number by losing characters at the stem's end.
    return path.left(slash + 1) + FilePaths::stemFitting(FilePaths::baseName(name), tail) + tail;
}

} // namespace

QUrl FileNamingService::uniqueURL(const QUrl& wanted, const QSet<QString>& reserved) const
{
    OutputReservations once{reserved, {}, 0, {}};
    return uniqueURL(wanted, once);
}

QUrl FileNamingService::uniqueURL(const QUrl& wanted, OutputReservations& reserved) const
{
    const QString path = FilePaths::standardized(wanted);
    ++reserved.probes;
    if (!isTaken(path, reserved)) {
        return wanted;
    }
    // Numbers below the remembered one were handed out in this run or found taken.
    const QString key = FilePaths::caseFoldedKey(path);
    for (qint64 n = reserved.nextNumber.value(key, 2);; ++n) {
        const QString candidate = numbered(path, n);
        ++reserved.probes;
        if (!isTaken(candidate, reserved)) {
            reserved.nextNumber.insert(key, n + 1);
            return QUrl::fromLocalFile(candidate);
        }
    }
}
