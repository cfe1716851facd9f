#include "files/ReportFileWriter.h"

#include <QFile>

std::optional<QString> ReportFileWriter::write(const QUrl& target, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QFile file(target.toLocalFile());
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    written = written && file.write(bytes) == bytes.size() && file.flush();
    if (written) {
        // A full disk may only show when the file is closed.
        file.close();
        written = file.error() == QFileDevice::NoError;
    }
    if (written) {
        return std::nullopt;
    }
    return file.errorString();
}
