#include "files/FolderScanner.h"

#include "files/FilePaths.h"

#include <QCollator>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Qt's collator ignores numeric mode under the C locale, so "take 10" would
// sort before "take 2" in CI and in minimal sessions; fall back to English.
QCollator fileManagerCollator()
{
    const QLocale current;
    QCollator collator(current.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : current);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

QString relativePath(const QString& filePath, const QString& root)
{
    const QStringList rootParts = root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList fileParts = filePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (rootParts.size() < fileParts.size() && std::equal(rootParts.cbegin(), rootParts.cend(), fileParts.cbegin())) {
        return fileParts.mid(rootParts.size()).join(QLatin1Char('/'));
    }
    return fileParts.isEmpty() ? QString() : fileParts.last();
}

} // namespace

QList<ScannedAudioFile> FolderScanner::scanFolder(const QUrl& folderURL) const
{
    const QString root = FilePaths::standardized(folderURL);
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        return {};
    }

    // Without QDir::Hidden the iterator neither lists hidden entries nor
    // descends into hidden folders; NoSymLinks drops links to files, and
    // links to folders are not followed. Linux has no package folders, so
    // every visible folder is searched.
    QDirIterator listing(root, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);

    struct Entry {
        ScannedAudioFile file;
        QCollatorSortKey key;
    };
    const QCollator collator = fileManagerCollator();
    std::vector<Entry> entries;
    while (listing.hasNext()) {
        listing.next();
        const QFileInfo info = listing.fileInfo();
        if (!FilePaths::sourceFormat(info.fileName())) {
            continue;
        }
        // Regular files only: FIFOs, sockets and devices are not audio files.
        if (info.isSymLink() || !info.isFile()) {
            continue;
        }
        const QString path = QDir::cleanPath(info.filePath());
        const QString relative = relativePath(path, root);
        entries.push_back({{QUrl::fromLocalFile(path), relative}, collator.sortKey(relative)});
    }

    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });

    QList<ScannedAudioFile> files;
    files.reserve(qsizetype(entries.size()));
    for (Entry& entry : entries) {
        files.append(std::move(entry.file));
    }
    return files;
}
