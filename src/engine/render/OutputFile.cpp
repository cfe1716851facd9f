#include "render/OutputFile.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ioBufferBytes = 1 << 15;

int readDescriptor(void* opaque, std::uint8_t* buffer, int size)
{
    const int descriptor = *static_cast<const int*>(opaque);
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, static_cast<size_t>(size));
        if (count > 0) {
            return static_cast<int>(count);
        }
        if (count == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

int writeDescriptor(void* opaque, std::uint8_t* buffer, int size)
{
    const int descriptor = *static_cast<const int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t count = ::write(descriptor, buffer + done, static_cast<size_t>(size - done));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AVERROR(errno);
        }
        done += static_cast<int>(count);
    }
    return size;
}

std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence)
{
    const int descriptor = *static_cast<const int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(descriptor, &info) == 0 ? std::int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(descriptor, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : std::int64_t(position);
}

} // namespace

std::optional<RenderError> OutputFile::create(const std::string& path)
{
    m_path = path;
    m_descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_descriptor < 0) {
        return RenderError::writing(AVERROR(errno), "Cannot create " + path);
    }
    m_created = true;
    struct stat created {};
    if (::fstat(m_descriptor, &created) != 0) {
        return RenderError::writing(AVERROR(errno), "Cannot create " + path);
    }
    m_device = created.st_dev;
    m_inode = created.st_ino;
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
    m_io = buffer ? avio_alloc_context(buffer, ioBufferBytes, 1, &m_descriptor, readDescriptor, writeDescriptor,
                                       seekDescriptor)
                  : nullptr;
    if (!m_io) {
        av_free(buffer);
        return RenderError::writing(AVERROR(ENOMEM), "Cannot create " + path);
    }
    return std::nullopt;
}

int OutputFile::close()
{
    int result = 0;
    if (m_io) {
        avio_flush(m_io);
        result = m_io->error;
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_descriptor >= 0) {
        // A network file system may report a failed write only at close.
        if (::close(m_descriptor) != 0 && errno != EINTR && result >= 0) {
            result = AVERROR(errno);
        }
        m_descriptor = -1;
    }
    return result;
}

void OutputFile::removeIfOurs() const
{
    // Only the file made here: the name may meanwhile lead to another.
    struct stat current {};
    if (m_created && ::lstat(m_path.c_str(), &current) == 0 && current.st_dev == m_device &&
        current.st_ino == m_inode) {
        ::unlink(m_path.c_str());
    }
}
