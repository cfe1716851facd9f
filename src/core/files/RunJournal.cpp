#include "files/RunJournal.h"

#include "files/HostProcess.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written lines reach the disk at least this often, besides at the end.
constexpr auto syncInterval = std::chrono::seconds(3);

QString reasonFor(int code)
{
    return qt_error_string(code);
}

} // namespace

RunJournal::RunJournal(QString root)
    : m_root(std::move(root))
{
}

RunJournal::~RunJournal()
{
    close();
}

std::optional<QString> RunJournal::openLocked()
{
    if (m_fd >= 0) {
        return std::nullopt;
    }
    if (m_error) {
        return m_error;
    }
    const QString folder = QDir(m_root).filePath(QString::fromLatin1(OutputManifest::journalFolderName));
    const QByteArray folderName = QFile::encodeName(folder);
    if (::mkdir(folderName.constData(), 0777) != 0 && errno != EEXIST) {
        fail(reasonFor(errno));
        return m_error;
    }
    // A pid can come back after a reboot: the random part keeps an old journal from being appended to.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = HostProcess::ownerTag() + u'-' +
                             QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0') +
                             QString::fromLatin1(OutputManifest::journalSuffix);
        const QString path = folder + u'/' + name;
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_path = path;
            m_lastSync = std::chrono::steady_clock::now();
            return std::nullopt;
        }
        if (errno != EEXIST) {
            fail(reasonFor(errno));
            return m_error;
        }
    }
    fail(reasonFor(EEXIST));
    return m_error;
}

void RunJournal::fail(const QString& reason)
{
    if (!m_error) {
        m_error = reason;
    }
}

std::optional<QString> RunJournal::append(const ManifestEntry& entry)
{
    const QByteArray line = entry.toJsonLine() + '\n';
    std::lock_guard lock(m_lock);
    if (auto failure = openLocked()) {
        return failure;
    }
    for (;;) {
        const ssize_t written = ::write(m_fd, line.constData(), size_t(line.size()));
        if (written == line.size()) {
            break;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A short write leaves a torn line that readers skip; the next line starts on a line of its own.
        const int code = written < 0 ? errno : ENOSPC;
        if (written > 0) {
            [[maybe_unused]] const ssize_t end = ::write(m_fd, "\n", 1);
        }
        fail(reasonFor(code));
        return m_error;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastSync >= syncInterval) {
        m_lastSync = now;
        if (::fdatasync(m_fd) != 0 && errno != EINVAL) {
            fail(reasonFor(errno));
            return m_error;
        }
    }
    return std::nullopt;
}

std::optional<QString> RunJournal::close()
{
    std::lock_guard lock(m_lock);
    if (m_fd >= 0) {
        if (::fdatasync(m_fd) != 0 && errno != EINVAL) {
            fail(reasonFor(errno));
        }
        if (::close(m_fd) != 0 && errno != EINTR) {
            fail(reasonFor(errno));
        }
        m_fd = -1;
    }
    return m_error;
}

std::optional<QString> RunJournal::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

QString RunJournal::path() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}
