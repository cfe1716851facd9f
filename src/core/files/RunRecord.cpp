#include "files/RunRecord.h"

#include "files/HostProcess.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// More journals than this at the start of a run are folded into the snapshot.
constexpr int compactionThreshold = 8;

constexpr const char* partPrefix = ".svpart-";

constexpr qint64 foreignClaimRestSeconds = 24 * 3600;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray readSmall(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// Another host's process cannot be asked whether it lives: its claim counts as abandoned once it is this old.
bool foreignAndAbandoned(const HostProcess::Owner& owner, const QByteArray& path)
{
    struct stat info {};
    return owner.host != HostProcess::hostTag() && ::stat(path.constData(), &info) == 0 &&
           QDateTime::currentSecsSinceEpoch() - info.st_mtim.tv_sec > foreignClaimRestSeconds;
}

} // namespace

RunRecord::RunRecord(QString root, bool reads)
    : m_root(std::move(root))
    , m_reads(reads)
    , m_journal(m_root)
{
    if (m_reads) {
        m_manifest = OutputManifest::load(m_root);
    }
}

std::optional<QString> RunRecord::damage() const
{
    std::shared_lock lock(m_lock);
    return m_manifest.damage();
}

QString RunRecord::snapshotPath() const
{
    return QDir(m_root).filePath(QString::fromLatin1(OutputManifest::fileName));
}

std::optional<ManifestEntry> RunRecord::upToDate(const QString& sourcePath, const QString& folder,
                                                 const QString& fingerprint, bool fresh,
                                                 const std::optional<SourceStamp>& source)
{
    if (!m_reads) {
        return std::nullopt;
    }
    if (fresh) {
        std::unique_lock lock(m_lock);
        m_manifest.refresh();
    }
    // Readers share the record: a run decides many outputs at once.
    std::shared_lock lock(m_lock);
    return m_manifest.upToDate(sourcePath, folder, fingerprint, source);
}

std::optional<ManifestEntry> RunRecord::replaceable(const QString& sourcePath, const QString& folder,
                                                    const QString& suffix, const QString& fingerprint,
                                                    const QString& stem)
{
    std::shared_lock lock(m_lock);
    if (!m_reads) {
        return std::nullopt;
    }
    return m_manifest.replaceable(sourcePath, folder, suffix, fingerprint, stem);
}

QString RunRecord::claimPath(const QString& key) const
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(m_root).filePath(QString::fromLatin1(OutputManifest::journalFolderName) + u'/' +
                                 QString::fromLatin1(hash) + u".claim"_s);
}

RunRecord::Claim RunRecord::claim(const QString& key, const QString& sourcePath)
{
    const QString folder = QDir(m_root).filePath(QString::fromLatin1(OutputManifest::journalFolderName));
    if (::mkdir(encoded(folder).constData(), 0777) != 0 && errno != EEXIST) {
        return Claim::unavailable;
    }
    const QByteArray path = encoded(claimPath(key));
    const QByteArray content = (HostProcess::ownerTag() + u'\n' + sourcePath + u'\n').toUtf8();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            // Written whole in one call, so a reader sees the owner or nothing.
            const ssize_t written = ::write(fd, content.constData(), size_t(content.size()));
            ::close(fd);
            if (written != content.size()) {
                ::unlink(path.constData());
                return Claim::unavailable;
            }
            std::unique_lock lock(m_lock);
            m_claims.insert(key);
            return Claim::taken;
        }
        if (errno != EEXIST) {
            return Claim::unavailable;
        }
        const QByteArray held = readSmall(path);
        if (held.isEmpty()) {
            // Being written, or just released: look again.
            ::usleep(1000);
            continue;
        }
        const auto owner = HostProcess::parseOwner(QString::fromUtf8(held.left(held.indexOf('\n'))));
        if (owner && owner->host == HostProcess::hostTag() && owner->pid == HostProcess::processId()) {
            return Claim::taken;
        }
        if (!owner || !(HostProcess::isGone(owner->host, owner->pid) || foreignAndAbandoned(*owner, path))) {
            return Claim::heldElsewhere;
        }
        ::unlink(path.constData());
    }
    return Claim::heldElsewhere;
}

void RunRecord::release(const QString& key)
{
    {
        std::unique_lock lock(m_lock);
        if (!m_claims.remove(key)) {
            return;
        }
    }
    ::unlink(encoded(claimPath(key)).constData());
}

void RunRecord::record(const ManifestEntry& entry)
{
    m_journal.append(entry);
}

std::optional<QString> RunRecord::finish()
{
    QSet<QString> claims;
    {
        std::unique_lock lock(m_lock);
        claims.swap(m_claims);
    }
    for (const QString& key : std::as_const(claims)) {
        ::unlink(encoded(claimPath(key)).constData());
    }
    return m_journal.close();
}

void RunRecord::tidy(const QStringList& outputFolders)
{
    // A run that reads a damaged record stops before any work and leaves it where it is.
    if (!m_reads || !damage()) {
        OutputManifest::compact(m_root, compactionThreshold);
        OutputManifest::setAsideDamaged(m_root);
    }
    for (const QString& folder : outputFolders) {
        removeStaleParts(folder);
    }
}

int RunRecord::removeStaleParts(const QString& folder)
{
    DIR* dir = ::opendir(encoded(folder).constData());
    if (!dir) {
        return 0;
    }
    const QByteArray prefix(partPrefix);
    QList<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix)) {
            continue;
        }
        const auto owner = HostProcess::parseOwner(QString::fromUtf8(name.mid(prefix.size())));
        if (owner && HostProcess::isGone(owner->host, owner->pid)) {
            stale.append(name);
        }
    }
    ::closedir(dir);
    int removed = 0;
    const QByteArray base = encoded(folder) + '/';
    for (const QByteArray& name : std::as_const(stale)) {
        const QByteArray path = base + name;
        struct stat info {};
        // Never a folder; a link goes as a link.
        if (::lstat(path.constData(), &info) == 0 && !S_ISDIR(info.st_mode) && ::unlink(path.constData()) == 0) {
            ++removed;
        }
    }
    return removed;
}
