#include "libav/WavLayout.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint32_t le16(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8;
}

std::uint32_t le32(const unsigned char* bytes)
{
    return le16(bytes) | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
}

// A few chunks come before the data at most; a damaged chain is not followed far.
constexpr int maxChunks = 64;

class File {
public:
    explicit File(const std::string& path)
        : m_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~File()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int descriptor() const { return m_descriptor; }
    bool readAt(std::int64_t offset, unsigned char* into, std::size_t size) const
    {
        return ::pread(m_descriptor, into, size, off_t(offset)) == ssize_t(size);
    }

private:
    int m_descriptor;
};

} // namespace

std::optional<WavLayout> WavLayout::read(const std::string& path)
{
    const File file(path);
    struct stat status {};
    if (file.descriptor() < 0 || ::fstat(file.descriptor(), &status) != 0) {
        return std::nullopt;
    }
    WavLayout layout;
    layout.fileSize = status.st_size;
    unsigned char head[12];
    if (!file.readAt(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::int64_t offset = 12;
    for (int chunk = 0; chunk < maxChunks && offset + 8 <= layout.fileSize; ++chunk) {
        unsigned char header[8];
        if (!file.readAt(offset, header, sizeof header)) {
            return std::nullopt;
        }
        const std::uint32_t length = le32(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            layout.dataOffset = offset + 8;
            layout.dataSize = length;
            return layout;
        }
        unsigned char format[16];
        if (std::memcmp(header, "fmt ", 4) == 0 && length >= sizeof format &&
            file.readAt(offset + 8, format, sizeof format)) {
            layout.sampleRate = int(le32(format + 4));
            layout.blockAlign = int(le16(format + 12));
        }
        offset += 8 + std::int64_t(length) + std::int64_t(length & 1);
    }
    return std::nullopt;
}

std::int64_t WavLayout::heldFrames() const
{
    if (!statesDataSize() || blockAlign <= 0) {
        return 0;
    }
    return std::min(dataSize, std::max<std::int64_t>(fileSize - dataOffset, 0)) / blockAlign;
}
