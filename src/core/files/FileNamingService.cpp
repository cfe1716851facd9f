#include "files/FileNamingService.h"

#include "files/FilePaths.h"

namespace {

bool isTaken(const QString& path, const QString& key, OutputReservations& reserved)
{
    if (reserved.paths.contains(path) || reserved.paths.contains(key)) {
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
    const QString unique = uniquePath(path, FilePaths::caseFoldedKey(path), reserved);
    return unique == path ? wanted : QUrl::fromLocalFile(unique);
}

QString FileNamingService::uniquePath(const QString& wanted, const QString& wantedKey,
                                      OutputReservations& reserved) const
{
    ++reserved.probes;
    if (!isTaken(wanted, wantedKey, reserved)) {
        return wanted;
    }
    // Numbers below the remembered one were handed out in this run or found taken.
    for (qint64 n = reserved.nextNumber.value(wantedKey, 2);; ++n) {
        const QString candidate = numbered(wanted, n);
        ++reserved.probes;
        if (!isTaken(candidate, FilePaths::caseFoldedKey(candidate), reserved)) {
            reserved.nextNumber.insert(wantedKey, n + 1);
            return candidate;
        }
    }
}
