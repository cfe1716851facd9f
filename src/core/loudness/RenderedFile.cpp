#include "loudness/RenderedFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

RenderedFile::~RenderedFile()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool RenderedFile::open(const QString& path, const EngineRendered& rendered)
{
    m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_descriptor < 0 || ::fstat(m_descriptor, &m_info) != 0 || !S_ISREG(m_info.st_mode)) {
        return false;
    }
    const bool known = rendered.outputDevice != 0 || rendered.outputInode != 0;
    return !known ||
           (quint64(m_info.st_dev) == rendered.outputDevice && quint64(m_info.st_ino) == rendered.outputInode);
}

bool RenderedFile::isAt(const QString& path) const
{
    struct stat current {};
    return ::lstat(QFile::encodeName(path).constData(), &current) == 0 && current.st_dev == m_info.st_dev &&
           current.st_ino == m_info.st_ino;
}
