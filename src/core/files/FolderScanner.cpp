#include "files/FolderScanner.h"

#include "files/FilePaths.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Deeper than any real library.
constexpr int maxDepth = 128;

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

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The walk runs on the raw bytes of names, so a name that is not UTF-8 is seen (and reported)
// rather than lost in decoding, and a path over PATH_MAX is still reached through its parent folders.
// Each folder is read whole and closed before the next is opened, so the walk holds at most three
// descriptors whatever the depth (a low open-file limit would otherwise drop deep folders).
struct Walk {
    QByteArray root;
    int rootFd = -1;
    std::optional<FileIdentity> excluded;
    struct Found {
        QByteArray relative;
        QByteArray full;
        SourceStamp stamp;
    };
    QList<Found> files;
    QStringList skipped;
    QStringList unreadable;

    void run()
    {
        std::vector<std::pair<QByteArray, int>> pending{{QByteArray(), 0}};
        while (!pending.empty()) {
            const auto [relative, depth] = pending.back();
            pending.pop_back();
            const std::vector<QByteArray> children = folder(relative, depth);
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                pending.emplace_back(*it, depth + 1);
            }
        }
    }

    // Opens `relative` below the root one component at a time, never following a link.
    int openFolder(const QByteArray& relative) const
    {
        if (relative.isEmpty()) {
            return ::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        int current = rootFd;
        for (const QByteArray& part : relative.split('/')) {
            const int next = ::openat(current, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (current != rootFd) {
                ::close(current);
            }
            if (next < 0) {
                return -1;
            }
            current = next;
        }
        return current;
    }

    // Lists one folder: its files are kept, its sub-folders returned for later.
    std::vector<QByteArray> folder(const QByteArray& relative, int depth)
    {
        std::vector<QByteArray> children;
        const int fd = openFolder(relative);
        DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!listing) {
            if (fd >= 0) {
                ::close(fd);
            }
            if (!relative.isEmpty()) {
                unreadable.append(FilePaths::displayName(relative));
            }
            return children;
        }
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            // Hidden entries are neither listed nor searched, "." and ".." among them.
            if (name.startsWith('.')) {
                continue;
            }
            struct stat info {};
            if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            const QByteArray childRelative = relative.isEmpty() ? name : relative + '/' + name;
            if (S_ISDIR(info.st_mode)) {
                if (depth + 1 < maxDepth && !isExcluded(info)) {
                    children.push_back(childRelative);
                }
                continue;
            }
            // Regular files only: links are not followed, FIFOs, sockets and devices are not audio files.
            if (!S_ISREG(info.st_mode) || !FilePaths::sourceFormat(QString::fromLatin1(name))) {
                continue;
            }
            const QByteArray full = root + '/' + childRelative;
            if (!FilePaths::isValidUtf8(childRelative)) {
                skipped.append(FilePaths::displayName(childRelative));
            } else if (full.size() >= PATH_MAX) {
                skipped.append(QStringLiteral("\u2026/") + FilePaths::displayName(name));
            } else {
                files.append({childRelative, full, SourceStamp::of(info)});
            }
        }
        ::closedir(listing);
        return children;
    }

    bool isExcluded(const struct stat& info) const
    {
        return excluded && excluded->device == info.st_dev && excluded->inode == info.st_ino;
    }
};

std::optional<FileIdentity> identity(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

} // namespace

FolderScan FolderScanner::scanFolder(const QUrl& folderURL, const QString& excludedFolder) const
{
    const QString root = FilePaths::standardized(folderURL);
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        return {};
    }
    // A folder at or below the output root holds nothing to import.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalExcluded =
        excludedFolder.isEmpty() ? QString() : QFileInfo(excludedFolder).canonicalFilePath();
    if (!canonicalExcluded.isEmpty() && FilePaths::isSameOrInside(canonicalRoot, canonicalExcluded)) {
        return {};
    }

    Walk walk;
    walk.root = QFile::encodeName(root);
    walk.excluded = identity(canonicalExcluded);
    walk.rootFd = ::open(walk.root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (walk.rootFd < 0) {
        return {};
    }
    walk.run();
    ::close(walk.rootFd);

    struct Entry {
        ScannedAudioFile file;
        QCollatorSortKey key;
    };
    const QCollator collator = fileManagerCollator();
    std::vector<Entry> entries;
    entries.reserve(size_t(walk.files.size()));
    for (const Walk::Found& found : std::as_const(walk.files)) {
        const QString relative = QString::fromUtf8(found.relative);
        entries.push_back(
            {{QUrl::fromLocalFile(QString::fromUtf8(found.full)), relative, found.stamp}, collator.sortKey(relative)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });

    FolderScan scan;
    scan.files.reserve(qsizetype(entries.size()));
    for (Entry& entry : entries) {
        scan.files.append(std::move(entry.file));
    }
    scan.skippedNames = walk.skipped;
    scan.unreadableFolders = walk.unreadable;
    std::stable_sort(scan.unreadableFolders.begin(), scan.unreadableFolders.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    std::stable_sort(scan.skippedNames.begin(), scan.skippedNames.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return scan;
}
