#include "files/FilePaths.h"

#include <QDir>
#include <QFileInfo>

namespace FilePaths {

QString standardized(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString standardized(const QUrl& url)
{
    return standardized(url.toLocalFile());
}

static qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

QString extension(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString baseName(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

std::optional<SourceAudioFormat> sourceFormat(const QString& fileName)
{
    return SourceAudioFormats::fromRawValue(extension(fileName).toLower());
}

QString withTrailingSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool isSameOrInside(const QString& path, const QString& ancestor)
{
    return path == ancestor || path.startsWith(withTrailingSlash(ancestor));
}

QString caseFoldedKey(const QString& path)
{
    return path.toCaseFolded();
}

} // namespace FilePaths
