#include "files/FileNamingService.h"

#include "files/FilePaths.h"

namespace {

// "stem N.ext"; a name already at the file system's limit makes room for its number by losing characters at the
// stem's end.
QString numberedName(const QString& stem, const QString& dotExtension, qint64 n)
{
    const QString tail = u' ' + QString::number(n) + dotExtension;
    return FilePaths::stemFitting(stem, tail) + tail;
}

} // namespace

QUrl FileNamingService::uniqueURL(const QUrl& wanted, const QSet<QString>& reserved) const
{
    OutputReservations once;
    for (const QString& path : reserved) {
        once.reserve(path);
    }
    return uniqueURL(wanted, once);
}

QUrl FileNamingService::uniqueURL(const QUrl& wanted, OutputReservations& reserved) const
{
    const QString path = FilePaths::standardized(wanted);
    const QString unique = uniquePath(path, reserved);
    return unique == path ? wanted : QUrl::fromLocalFile(unique);
}

QString FileNamingService::uniquePath(const QString& wanted, OutputReservations& reserved) const
{
    const auto [folder, nameInPath] = OutputReservations::folderAndName(wanted);
    const QString name = nameInPath.toString();
    const QString foldedName = name.toCaseFolded();
    OutputReservations::Folder& handedOut = reserved.folder(folder);
    // A dangling link counts as taken too: renaming onto it would destroy the link.
    const auto isTaken = [&](const QString& candidate, const QString& folded) {
        ++reserved.probes;
        return handedOut.names.contains(folded) ||
               (folder.isNull() ? reserved.onDisk.isTaken(candidate) : reserved.onDisk.isTaken(folder, candidate));
    };
    if (!isTaken(name, foldedName)) {
        return wanted;
    }
    const QString extension = FilePaths::extension(name);
    const QString dotExtension = extension.isEmpty() ? QString() : u'.' + extension;
    const QString stem = FilePaths::baseName(name);
    // Numbers below the remembered one were handed out in this run or found taken.
    for (qint64 n = handedOut.nextNumber.value(foldedName, 2);; ++n) {
        const QString candidate = numberedName(stem, dotExtension, n);
        if (!isTaken(candidate, candidate.toCaseFolded())) {
            handedOut.nextNumber.insert(foldedName, n + 1);
            return wanted.left(wanted.size() - name.size()) + candidate;
        }
    }
}
