#include "files/ReportFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A device, FIFO or terminal (`--report /dev/stdout`) is written into, never replaced.
std::optional<QString> writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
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
    QString path = target.toLocalFile();
    // A link keeps pointing where it did: the file behind it is the one replaced.
    const QFileInfo given(path);
    if (given.isSymLink() && !given.canonicalFilePath().isEmpty()) {
        path = given.canonicalFilePath();
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return writeInPlace(path, bytes);
    }
    // Written to a temporary file in the same folder and renamed over the target only when whole:
    // a full disk or an interruption leaves the earlier file as it was.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        return std::nullopt;
    }
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
}
