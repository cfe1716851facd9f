#include "files/OutputManifest.h"

#include "files/FilePaths.h"
#include "files/HostProcess.h"
#include "files/RunJournal.h"
#include "model/SourceStamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Goes into the snapshot that compact writes; journal lines carry no version.
constexpr int formatVersion = 1;
// A journal from another host cannot be checked for a live writer: it is folded in once it has rested this long.
constexpr qint64 foreignJournalRestSeconds = 24 * 3600;

QString folderOf(const QString& relativePath)
{
    // "a/b/c.flac" gives "a/b"; a file directly in the root, "c.flac", gives an empty string.
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

QStringView folderViewOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QStringView() : QStringView(relativePath).left(slash);
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A file read through one descriptor that never follows a link; the errno when it could not be read.
struct FileBytes {
    QByteArray bytes;
    int error = 0;
    // Taken from the open descriptor, so it describes the very file the bytes came from even if
    // the path is replaced meanwhile. It stays all zero when the file cannot be opened.
    struct stat info {};
};

FileBytes readNoFollow(const QString& path, qint64 from = 0)
{
    FileBytes result;
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. O_NOFOLLOW covers the
    // last component only, so links among the parent folders are still followed.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    if (::fstat(fd, &result.info) != 0 || !S_ISREG(result.info.st_mode)) {
        result.error = S_ISDIR(result.info.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
        ::close(fd);
        return result;
    }
    // An offset at or past the end is not an error: the first read returns 0 and `bytes` stays
    // empty.
    if (from > 0 && ::lseek(fd, from, SEEK_SET) < 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Bytes read before the failure stay in the result, so callers must test `error`
            // before they use them.
            result.error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        result.bytes.append(buffer, n);
    }
    ::close(fd);
    return result;
}

// The reason a snapshot's bytes are not a record, when they are not.
std::optional<QString> parseSnapshot(const QByteArray& bytes, QList<ManifestEntry>& entries)
{
    if (bytes.trimmed().isEmpty()) {
        return u"the file is empty"_s;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return error.errorString() + u" at byte "_s + QString::number(error.offset);
    }
    if (!document.isObject() || !document.object().value(u"outputs"_s).isArray()) {
        return u"no list of outputs"_s;
    }
    for (const QJsonValue& value : document.object().value(u"outputs"_s).toArray()) {
        if (const auto entry = ManifestEntry::fromJson(value.toObject())) {
            entries.append(*entry);
        }
    }
    return std::nullopt;
}

// The whole lines of a journal's bytes; a torn last line (a write cut short) is left for a later read.
qsizetype parseJournal(const QByteArray& bytes, QList<ManifestEntry>& entries)
{
    qsizetype consumed = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', consumed);
        if (end < 0) {
            return consumed;
        }
        const QByteArrayView text = QByteArrayView(bytes).sliced(consumed, end - consumed);
        if (auto entry = ManifestEntry::fromJsonLine(text)) {
            entries.append(std::move(*entry));
        }
        consumed = end + 1;
    }
}

QStringList journalNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(encoded(folder).constData());
    if (!dir) {
        // A folder that is absent or cannot be opened counts as having no journals.
        return names;
    }
    const QByteArray suffix(OutputManifest::journalSuffix);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(suffix) && !name.startsWith('.')) {
            names.append(QFile::decodeName(name));
        }
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// The later of two records of one output wins: an output removed and written again is recorded again.
bool supersedes(const ManifestEntry& incoming, const ManifestEntry& existing)
{
    // A tie goes to the incoming record, so meeting the same record in both a journal and the
    // snapshot just replaces it with its equal.
    return incoming.outputModified >= existing.outputModified;
}

// Held for the lifetime of the object; released when the descriptor closes. Never waits.
class AdvisoryLock {
public:
    explicit AdvisoryLock(const QString& path)
        : m_fd(::open(encoded(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))
    {
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        // A signal may interrupt the call, so EINTR tries again. Any other failure is kept in
        // `m_error`, and the descriptor stays open until the destructor.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
    }
    ~AdvisoryLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time and could drop the lock early.
    AdvisoryLock(const AdvisoryLock&) = delete;
    AdvisoryLock& operator=(const AdvisoryLock&) = delete;

    bool isHeld() const { return m_error == 0; }
    // True only when another open descriptor holds the lock; a lock file that could not be opened
    // is an error instead, which compact reports.
    bool isBusy() const { return m_error == EWOULDBLOCK; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL comes from file systems without support for the flag and ENOSYS from kernels without
    // the call. Only these two lead to the plain rename below; any other errno is left for the
    // caller to read.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    struct stat info {};
    return ::lstat(to.constData(), &info) != 0 && errno == ENOENT && ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

void OutputManifest::add(const ManifestEntry& entry)
{
    const auto existing = m_entries.constFind(entry.output);
    if (existing != m_entries.cend()) {
        if (!supersedes(entry, *existing)) {
            return;
        }
        // The older record may name another source. Without this removal that source would still
        // lead to an output now made from a different one, and an unchanged source would list the
        // output twice.
        m_outputsBySource.remove(existing->source, entry.output);
    }
    m_entries.insert(entry.output, entry);
    m_outputsBySource.insert(entry.source, entry.output);
}

void OutputManifest::readJournals()
{
    const QString folder = QDir(m_root).filePath(QString::fromLatin1(journalFolderName));
    for (const QString& name : journalNames(folder)) {
        // Zero for a journal not read before. Later calls start after the last whole line taken,
        // so a refresh parses only what was appended since.
        const qint64 from = m_journalOffsets.value(name, 0);
        const FileBytes file = readNoFollow(folder + u'/' + name, from);
        // The stored offset is left as it was, so the next refresh tries this journal again from
        // the same place.
        if (file.error != 0) {
            continue;
        }
        QList<ManifestEntry> entries;
        m_journalOffsets.insert(name, from + parseJournal(file.bytes, entries));
        for (const ManifestEntry& entry : std::as_const(entries)) {
            add(entry);
        }
    }
}

void OutputManifest::readSnapshot()
{
    m_damage.reset();
    const QString path = QDir(m_root).filePath(QString::fromLatin1(fileName));
    const FileBytes file = readNoFollow(path);
    // Remembered even when the content turns out to be damaged, so refresh does not parse an
    // unchanged file again.
    m_snapshot = SnapshotIdentity{qint64(file.info.st_dev), qint64(file.info.st_ino), qint64(file.info.st_size),
                                  qint64(file.info.st_mtim.tv_sec) * 1000000000 + file.info.st_mtim.tv_nsec};
    if (file.error == ENOENT) {
        struct stat info {};
        // A dangling link is there even though nothing can be opened through it.
        if (::lstat(encoded(path).constData(), &info) == 0) {
            m_damage = u"a link to nothing"_s;
        }
        return;
    }
    if (file.error == ELOOP) {
        m_damage = u"a link, not a file"_s;
        return;
    }
    // A folder opens without error for reading; readNoFollow sets this code after looking at the
    // file type.
    if (file.error == EISDIR) {
        m_damage = u"a folder, not a file"_s;
        return;
    }
    if (file.error != 0) {
        m_damage = qt_error_string(file.error);
        return;
    }
    QList<ManifestEntry> entries;
    m_damage = parseSnapshot(file.bytes, entries);
    // Merges into what is already held and removes nothing, so records taken from journals survive
    // a new read of the snapshot.
    for (const ManifestEntry& entry : std::as_const(entries)) {
        add(entry);
    }
}

OutputManifest OutputManifest::load(const QString& root)
{
    OutputManifest manifest;
    manifest.m_root = root;
    // Journals before the snapshot: a compaction between the two moves lines into the snapshot read after.
    manifest.readJournals();
    manifest.readSnapshot();
    return manifest;
}

void OutputManifest::refresh()
{
    // Journals come first here for the same reason as in load.
    readJournals();
    struct stat info {};
    const QByteArray path = encoded(QDir(m_root).filePath(QString::fromLatin1(fileName)));
    SnapshotIdentity now;
    if (::lstat(path.constData(), &info) == 0) {
        now = SnapshotIdentity{qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
                               qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    // compact puts a new file in place of the old one, so a changed inode, size or time shows that
    // the snapshot must be read again.
    if (!(now == m_snapshot)) {
        readSnapshot();
    }
}

// Writes all entries through one journal of their own and returns what closing it reports. An
// empty list returns before a journal object is made.
std::optional<QString> OutputManifest::record(const QString& root, const QList<ManifestEntry>& entries)
{
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    RunJournal journal(root);
    for (const ManifestEntry& entry : entries) {
        journal.append(entry);
    }
    return journal.close();
}

std::optional<QString> OutputManifest::damageAt(const QString& root)
{
    OutputManifest probe;
    probe.m_root = root;
    probe.readSnapshot();
    return probe.m_damage;
}

std::optional<QString> OutputManifest::setAsideDamaged(const QString& root)
{
    const QString path = QDir(root).filePath(QString::fromLatin1(fileName));
    if (!damageAt(root)) {
        return std::nullopt;
    }
    for (int number = 1; number < 10000; ++number) {
        const QString aside =
            QDir(root).filePath(u".sonavel-manifest.damaged-"_s + QString::number(number) + u".json"_s);
        if (moveWithoutReplacing(encoded(path), encoded(aside))) {
            return QFileInfo(aside).fileName();
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> OutputManifest::compact(const QString& root, int threshold)
{
    const QString folder = QDir(root).filePath(QString::fromLatin1(journalFolderName));
    QStringList names = journalNames(folder);
    if (names.size() <= threshold) {
        return std::nullopt;
    }
    const AdvisoryLock lock(QDir(root).filePath(QString::fromLatin1(lockFileName)));
    if (lock.isBusy()) {
        return std::nullopt;
    }
    if (!lock.isHeld()) {
        return qt_error_string(lock.error());
    }
    // Only journals no process writes to any more: a live writer's lines would be lost with its file.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList finished;
    for (const QString& name : std::as_const(names)) {
        const auto owner = HostProcess::parseOwner(name);
        if (!owner) {
            continue;
        }
        struct stat info {};
        const bool rested = ::stat(encoded(folder + u'/' + name).constData(), &info) == 0 &&
                            now - info.st_mtim.tv_sec > foreignJournalRestSeconds;
        if (HostProcess::isGone(owner->host, owner->pid) || (owner->host != HostProcess::hostTag() && rested)) {
            finished.append(name);
        }
    }
    if (finished.isEmpty()) {
        return std::nullopt;
    }
    setAsideDamaged(root);
    OutputManifest merged;
    merged.m_root = root;
    merged.readSnapshot();
    if (merged.m_damage) {
        // Still there after being set aside: never write over it.
        return merged.m_damage;
    }
    for (const QString& name : std::as_const(finished)) {
        const FileBytes file = readNoFollow(folder + u'/' + name);
        if (file.error != 0) {
            return qt_error_string(file.error);
        }
        QList<ManifestEntry> entries;
        parseJournal(file.bytes, entries);
        for (const ManifestEntry& entry : std::as_const(entries)) {
            merged.add(entry);
        }
    }
    QStringList outputs = merged.m_entries.keys();
    std::sort(outputs.begin(), outputs.end());
    QJsonArray array;
    for (const QString& output : std::as_const(outputs)) {
        array.append(merged.m_entries.value(output).toJson());
    }
    QSaveFile file(QDir(root).filePath(QString::fromLatin1(fileName)));
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    file.write(QJsonDocument(QJsonObject{{u"version"_s, formatVersion}, {u"outputs"_s, array}})
                   .toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        return file.errorString();
    }
    // The snapshot holds their lines now; a reader that missed a journal finds them there.
    for (const QString& name : std::as_const(finished)) {
        ::unlink(encoded(folder + u'/' + name).constData());
    }
    return std::nullopt;
}

std::optional<ManifestEntry> OutputManifest::upToDate(const QString& sourcePath, const QString& folder,
                                                      const QString& fingerprint,
                                                      const std::optional<SourceStamp>& knownSource) const
{
    auto output = m_outputsBySource.constFind(sourcePath);
    if (output == m_outputsBySource.cend()) {
        return std::nullopt;
    }
    const std::optional<SourceStamp> source = knownSource ? knownSource : SourceStamp::of(sourcePath);
    if (!source) {
        return std::nullopt;
    }
    // Looked at for every file of a re-run: no copies until one is found.
    for (; output != m_outputsBySource.cend() && output.key() == sourcePath; ++output) {
        const auto found = m_entries.constFind(output.value());
        if (found == m_entries.cend()) {
            continue;
        }
        const ManifestEntry& entry = *found;
        if (entry.fingerprint != fingerprint || folderViewOf(entry.output) != folder ||
            SourceStamp{entry.sourceSize, entry.sourceModified} != *source) {
            continue;
        }
        const std::optional<SourceStamp> written = SourceStamp::of(pathBelowRoot(entry.output));
        if (written && *written == SourceStamp{entry.outputSize, entry.outputModified}) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<ManifestEntry> OutputManifest::replaceable(const QString& sourcePath, const QString& folder,
                                                         const QString& suffix, const QString& fingerprint,
                                                         const QString& stem) const
{
    QStringList outputs = m_outputsBySource.values(sourcePath);
    outputs.sort();
    const std::optional<SourceStamp> source = SourceStamp::of(sourcePath);
    for (const QString& output : std::as_const(outputs)) {
        const ManifestEntry& entry = m_entries.value(output);
        if (folderOf(entry.output) != folder || !entry.output.endsWith(suffix, Qt::CaseInsensitive)) {
            continue;
        }
        if (!stem.isEmpty() && OutputManifest::unnumberedStem(QFileInfo(entry.output).fileName()) != stem) {
            continue;
        }
        const bool current = entry.fingerprint == fingerprint && source &&
                             SourceStamp{entry.sourceSize, entry.sourceModified} == *source;
        const std::optional<SourceStamp> written = SourceStamp::of(pathBelowRoot(entry.output));
        if (!current && written && *written == SourceStamp{entry.outputSize, entry.outputModified}) {
            return entry;
        }
    }
    return std::nullopt;
}

QString OutputManifest::pathBelowRoot(const QString& relativePath) const
{
    if (m_root.endsWith(u'/')) {
        return m_root + relativePath;
    }
    return m_root + u'/' + relativePath;
}

QString OutputManifest::unnumberedStem(const QString& fileName)
{
    static const QRegularExpression numbered(u"^(.*) [0-9]{1,9}$"_s);
    const QString stem = FilePaths::baseName(fileName);
    const QRegularExpressionMatch match = numbered.match(stem);
    return match.hasMatch() ? match.captured(1) : stem;
}

// Looks at the records alone; the output may have been changed or deleted since.
std::optional<ManifestEntry> OutputManifest::recorded(const QString& relativePath) const
{
    const auto found = m_entries.constFind(relativePath);
    return found == m_entries.cend() ? std::nullopt : std::optional(*found);
}

bool OutputManifest::isRecordPath(const QString& relativePath)
{
    // Only the first component is tested, so anything inside a matching top-level folder counts,
    // and so do the set-aside copies of a damaged snapshot. The same name deeper in the tree does
    // not.
    const QString first = relativePath.section(u'/', 0, 0);
    return first.startsWith(u".sonavel-manifest"_s);
}
