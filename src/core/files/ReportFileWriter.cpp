#include "files/ReportFileWriter.h"

#include "files/ProcessUmask.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A device, FIFO or terminal (`--report /dev/stdout`, itself a link) is written into, never replaced. Opened
// without creating or truncating, and checked once open: a name swapped meanwhile for a link to a regular
// file is not written through.
std::optional<QString> writeInPlace(const QString& path, const QByteArray& bytes)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return qt_error_string(errno);
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        return qt_error_string(EEXIST);
    }
    QFile file;
    bool written = file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                   file.write(bytes) == bytes.size() && file.flush();
    if (written) {
        file.close();
        written = file.error() == QFileDevice::NoError;
    }
    if (written) {
        return std::nullopt;
    }
    return file.errorString();
}

} // namespace

std::optional<QString> ReportFileWriter::write(const QUrl& target, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const QString path = target.toLocalFile();
    // A link is never written through to a regular file, nor to where a dangling one points: in a shared
    // folder it may have been put there to make the report replace someone's file. The rename replaces
    // the link itself. Only a device, FIFO or terminal behind it is written into.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return writeInPlace(path, bytes);
    }
    // Written to a temporary file in the same folder and renamed over the target only when whole:
    // a full disk or an interruption leaves the earlier file as it was. (QSaveFile would resolve a link,
    // even a dangling one, and write where it points.)
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.sonavel-report-XXXXXX"));
    if (!file.open()) {
        return file.errorString();
    }
    struct stat earlier {};
    const QByteArray name = QFile::encodeName(path);
    const mode_t mode = ::lstat(name.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode) ? earlier.st_mode & 07777
                                                                                             : 0666 & ~processUmask();
    ::fchmod(file.handle(), mode);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        return file.errorString();
    }
    if (::rename(QFile::encodeName(file.fileName()).constData(), name.constData()) != 0) {
        return qt_error_string(errno);
    }
    file.setAutoRemove(false);
    return std::nullopt;
}
