#include "files/FileImportService.h"

#include "files/FilePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <climits>
#include <unistd.h>

ImportSummary FileImportService::importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing,
                                            const QString& excludedFolder) const
{
    ImportSummary summary;
    if (urls.isEmpty()) {
        return summary;
    }

    QSet<QString> known;
    known.reserve(existing.size());
    for (const AudioFileItem& item : existing) {
        known.insert(FilePaths::standardized(item.sourceURL));
    }
    const QString excluded = excludedFolder.isEmpty() ? QString() : QFileInfo(excludedFolder).canonicalFilePath();

    // Accepted paths join `known` at once, so a file met twice in one drop is added once.
    const auto accept = [&](const QUrl& url, const QString& relativePath, bool fromFolder) {
        const std::optional<SourceAudioFormat> format = FilePaths::sourceFormat(url.fileName());
        if (!format) {
            ++summary.unsupportedCount;
            return;
        }
        const QString path = FilePaths::standardized(url);
        if (known.contains(path)) {
            ++summary.duplicateCount;
            return;
        }
        known.insert(path);
        summary.items.append(AudioFileItem::make(url, relativePath, *format));
        summary.items.last().fromFolder = fromFolder;
    };

    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            ++summary.unsupportedCount;
            continue;
        }
        // A name that is not UTF-8 reaches us percent-encoded; it cannot be handed on as a path.
        const QByteArray bytes = FilePaths::localPathBytes(url);
        // A path over the limit cannot even be looked at.
        const bool tooLong = bytes.size() >= PATH_MAX;
        if (tooLong || !FilePaths::isValidUtf8(bytes)) {
            if (tooLong || ::access(bytes.constData(), F_OK) == 0) {
                const qsizetype slash = bytes.lastIndexOf('/');
                summary.skippedNames.append(FilePaths::displayName(bytes.mid(slash + 1)));
            } else {
                ++summary.unsupportedCount;
            }
            continue;
        }
        // QFileInfo follows links: a broken link does not exist.
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) {
            ++summary.unsupportedCount;
            continue;
        }
        if (!info.isDir()) {
            // A FIFO, socket or device given directly would hang or mislead the analysis, as in a folder scan.
            if (!info.isFile()) {
                ++summary.unsupportedCount;
                continue;
            }
            // The run's own outputs are never imported again.
            if (!excluded.isEmpty() && FilePaths::isSameOrInside(info.canonicalFilePath(), excluded)) {
                continue;
            }
            accept(url, url.fileName(), false);
            continue;
        }
        const FolderScan scan = m_folderScanner->scanFolder(url, excludedFolder);
        for (const ScannedAudioFile& file : scan.files) {
            accept(file.url, file.relativePath, true);
        }
        summary.skippedNames.append(scan.skippedNames);
    }
    return summary;
}
