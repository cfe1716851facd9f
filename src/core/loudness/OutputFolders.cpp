#include "loudness/OutputFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

std::optional<JobError> OutputFolders::create(const QString& destinationPath)
{
    const QString folder = QFileInfo(destinationPath).absolutePath();
    QStringList missing;
    for (QString at = folder; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    errno = 0;
    if (QDir().mkpath(folder)) {
        m_created = missing;
        return std::nullopt;
    }
    // mkpath keeps the errno of the mkdir that failed; Qt words it the way QFile::errorString does.
    const int code = errno;
    if (code == 0) {
        return JobError::writeFailed(QStringLiteral("Cannot create the folder"));
    }
    return JobError::fromErrno(code, qt_error_string(code));
}

void OutputFolders::removeCreated() const
{
    for (auto folder = m_created.crbegin(); folder != m_created.crend(); ++folder) {
        // rmdir takes only an empty folder: whatever another job put there meanwhile stays.
        if (::rmdir(QFile::encodeName(*folder).constData()) != 0) {
            return;
        }
    }
}
