#include "files/FileImportService.h"

#include "base/FreshMemory.h"
#include "files/FilePaths.h"
#include "files/OutputManifest.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Folders scanned at once by one import.
constexpr qsizetype maxParallelScans = 8;

// What an earlier run wrote into the output root: the outputs its record holds, still as they were placed,
// and the hidden temporary files of renders. Sources there are imported like any others.
class EarlierOutputs {
public:
    explicit EarlierOutputs(const QString& outputRoot)
        : m_root(outputRoot.isEmpty() ? QString() : QFileInfo(outputRoot).canonicalFilePath())
    {
    }

    // `canonicalPath`: the file's resolved path.
    bool contains(const QString& canonicalPath)
    {
        if (m_root.isEmpty() || !FilePaths::isSameOrInside(canonicalPath, m_root) || canonicalPath == m_root) {
            return false;
        }
        const QString relative = canonicalPath.mid(m_root.size() + 1);
        if (QFileInfo(relative).fileName().startsWith(QLatin1String(".svpart-"))) {
            return true;
        }
        if (!m_manifest) {
            m_manifest = OutputManifest::load(m_root);
        }
        const std::optional<ManifestEntry> entry = m_manifest->recorded(relative);
        if (!entry) {
            return false;
        }
        // A file put there since under the same name is not Sonavel's.
        struct stat info {};
        if (::stat(QFile::encodeName(canonicalPath).constData(), &info) != 0) {
            return false;
        }
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        return entry->outputSize == qint64(info.st_size) && entry->outputModified == modified;
    }

    const QString& root() const { return m_root; }

private:
    QString m_root;
    std::optional<OutputManifest> m_manifest;
};

} // namespace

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
    EarlierOutputs earlier(excludedFolder);

    // Accepted paths join `known` at once, so a file met twice in one drop is added once.
    const auto accept = [&](const QUrl& url, const QString& relativePath, bool fromFolder,
                            const std::optional<SourceStamp>& stamp) {
        // The name is the relative path's last part, for a file given by name as for one a scan found: read off
        // the path, not decoded from the URL again.
        const std::optional<SourceAudioFormat> format =
            FilePaths::sourceFormat(relativePath.mid(relativePath.lastIndexOf(u'/') + 1));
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
        // Made in its place in the list, as AudioFileItem::make() makes one: an item is large, and an import
        // makes thousands.
        AudioFileItem& item = summary.items.emplace_back();
        item.sourceURL = url;
        item.relativePath = relativePath;
        item.sourceFormat = *format;
        item.fromFolder = fromFolder;
        item.scannedStamp = stamp;
    };

    // The folders are scanned first, so the list of items is sized once: an item is large, and growing the list
    // moves every item found so far. Several folders are scanned side by side: a scan waits on the disk for each
    // file it looks at.
    std::vector<std::optional<FolderScan>> scans(static_cast<size_t>(urls.size()));
    QList<qsizetype> folders;
    for (qsizetype index = 0; index < urls.size(); ++index) {
        const QUrl& url = urls.at(index);
        const QByteArray bytes = url.isLocalFile() ? FilePaths::localPathBytes(url) : QByteArray();
        if (!bytes.isEmpty() && bytes.size() < PATH_MAX && FilePaths::isValidUtf8(bytes) &&
            QFileInfo(url.toLocalFile()).isDir()) {
            folders.append(index);
        }
    }
    std::atomic<qsizetype> nextFolder{0};
    const auto scanFolders = [&] {
        for (qsizetype at = nextFolder++; at < folders.size(); at = nextFolder++) {
            const qsizetype index = folders.at(at);
            scans[size_t(index)] = m_folderScanner->scanFolder(urls.at(index));
        }
    };
    std::vector<std::thread> scanners;
    for (qsizetype helper = 1; helper < std::min<qsizetype>(folders.size(), maxParallelScans); ++helper) {
        scanners.emplace_back(scanFolders);
    }
    scanFolders();
    for (std::thread& scanner : scanners) {
        scanner.join();
    }
    qsizetype found = urls.size();
    for (const qsizetype index : std::as_const(folders)) {
        found += scans[size_t(index)]->files.size();
    }
    summary.items.reserve(found);
    known.reserve(existing.size() + found);
    const FreshMemory fresh(summary.items.data(), size_t(found) * sizeof(AudioFileItem));

    for (qsizetype index = 0; index < urls.size(); ++index) {
        const QUrl& url = urls.at(index);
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
            // An earlier run's outputs are never imported again; given by name, it is said why.
            if (earlier.contains(info.canonicalFilePath())) {
                summary.earlierOutputs.append(url.fileName());
                continue;
            }
            accept(url, url.fileName(), false, std::nullopt);
            continue;
        }
        const FolderScan scan =
            scans[size_t(index)] ? *std::move(scans[size_t(index)]) : m_folderScanner->scanFolder(url);
        // The scan follows no links: below the folder's resolved path, each file's is its relative path.
        const QString canonicalFolder = info.canonicalFilePath();
        const bool overlaps =
            !earlier.root().isEmpty() && (FilePaths::isSameOrInside(canonicalFolder, earlier.root()) ||
                                          FilePaths::isSameOrInside(earlier.root(), canonicalFolder));
        for (const ScannedAudioFile& file : scan.files) {
            if (overlaps && earlier.contains(canonicalFolder + u'/' + file.relativePath)) {
                continue;
            }
            accept(file.url, file.relativePath, true, file.stamp);
        }
        summary.skippedNames.append(scan.skippedNames);
        for (const QString& folder : scan.unreadableFolders) {
            summary.unreadableFolders.append(info.fileName() + u'/' + folder);
        }
    }
    return summary;
}
