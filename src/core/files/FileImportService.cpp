#include "files/FileImportService.h"

#include "files/FilePaths.h"

#include <QFileInfo>
#include <QSet>

ImportSummary FileImportService::importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing) const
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

    // Accepted paths join `known` at once, so a file met twice in one drop is added once.
    const auto accept = [&](const QUrl& url, const QString& relativePath) {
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
    };

    for (const QUrl& url : urls) {
        // QFileInfo follows links: a broken link does not exist.
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        if (!url.isLocalFile() || !info.exists()) {
            ++summary.unsupportedCount;
            continue;
        }
        if (!info.isDir()) {
            accept(url, url.fileName());
            continue;
        }
        const QList<ScannedAudioFile> scanned = m_folderScanner->scanFolder(url);
        for (const ScannedAudioFile& file : scanned) {
            accept(file.url, file.relativePath);
        }
    }
    return summary;
}
