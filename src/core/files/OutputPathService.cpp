#include "files/OutputPathService.h"

#include "files/FileNamingService.h"
#include "files/FilePaths.h"
#include "text/L.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The relative folder of an item, kept only while it stays below the root.
QString destinationFolder(const QString& root, const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return root;
    }
    const QString folder = FilePaths::cleaned(root + QLatin1Char('/') + relativePath.left(slash));
    return FilePaths::isSameOrInside(folder, root) ? folder : root;
}

// The folder with its links resolved; a folder not made yet resolves through its nearest existing parent.
QString resolvedFolder(const QString& path)
{
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest = existing.mid(slash) + rest;
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? path : QDir::cleanPath(canonical + rest);
}

bool overlaps(const QString& a, const QString& b)
{
    return FilePaths::isSameOrInside(a, b) || FilePaths::isSameOrInside(b, a);
}

// Compared as written and with links resolved, so an output folder that is a link into a source folder overlaps too.
bool isInsideSourceTree(const QString& root, const QList<QUrl>& sourceURLs)
{
    if (root.isEmpty()) {
        return false;
    }
    const QString resolvedRoot = resolvedFolder(root);
    QSet<QString> seen;
    // Sources come folder by folder: one in the folder of the one before is not looked at again.
    QString previous;
    for (const QUrl& source : sourceURLs) {
        const QString path = FilePaths::standardized(source);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            continue;
        }
        if (slash > 0 && !previous.isEmpty() && QStringView(path).left(slash) == previous) {
            continue;
        }
        const QString dir = slash == 0 ? QStringLiteral("/") : path.left(slash);
        previous = dir;
        if (overlaps(root, dir)) {
            return true;
        }
        if (!seen.contains(dir)) {
            seen.insert(dir);
            if (overlaps(resolvedRoot, resolvedFolder(dir))) {
                return true;
            }
        }
    }
    return false;
}

// A folder that does not exist yet can be made when its parent is a writable
// folder; a regular file in either place can never hold the output.
bool isWritable(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        return info.isDir() && info.isWritable();
    }
    const QFileInfo parent(info.absolutePath());
    return parent.isDir() && parent.isWritable();
}

} // namespace

QUrl OutputPathService::destinationURL(const AudioFileItem& item, const QUrl& outputRoot, const QString& fileExtension,
                                       const ProcessingSettings& settings, OutputReservations& reserved) const
{
    const QString root = reserved.rootPath(outputRoot);
    const QString folder = destinationFolder(root, item.relativePath);

    QString name = FilePaths::baseName(item.sourceURL.fileName());
    if (!fileExtension.isEmpty()) {
        name += QLatin1Char('.') + fileExtension;
    }
    // A prefix with a "/" would move the file out of its folder, so it is not applied.
    const QString& prefix = settings.prefix;
    if (settings.addPrefix && !prefix.isEmpty() && !prefix.contains(QLatin1Char('/')) && !name.startsWith(prefix)) {
        name = prefix + name;
    }

    const QString wanted = FilePaths::standardized(FilePaths::withTrailingSlash(folder) + name);
    const QString path = FileNamingService().uniquePath(wanted, reserved);
    reserved.reserve(path);
    return QUrl::fromLocalFile(path);
}

std::optional<QString> OutputPathService::outputFolderWarning(const QUrl& outputFolder,
                                                              const QList<QUrl>& sourceURLs) const
{
    const QString root = FilePaths::standardized(outputFolder);
    if (isInsideSourceTree(root, sourceURLs)) {
        return L::warnInsideSource();
    }
    if (!isWritable(root)) {
        return L::warnNotWritable();
    }
    return std::nullopt;
}

bool OutputPathService::canWriteTo(const QUrl& outputFolder) const
{
    return isWritable(FilePaths::standardized(outputFolder));
}
