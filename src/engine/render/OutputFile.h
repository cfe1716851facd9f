#pragma once

#include "render/RenderError.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <optional>
#include <string>

// The file a render writes, created exclusively and never through a link, so a render never writes
// over, nor later removes, a file it did not make. libav writes it through the descriptor that
// created it, never reopened by name: a name in a shared folder can be swapped for a link between
// two opens.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates `path` and an I/O context on it.
    std::optional<RenderError> create(const std::string& path);
    AVIOContext* io() const { return m_io; }

    // Flushes and closes; a libav error code (a write that failed in the buffer, or at close), or 0.
    int close();
    // Removes the file, if it is still the one created here.
    void removeIfOurs() const;

    bool created() const { return m_created; }
    std::uint64_t device() const { return m_device; }
    std::uint64_t inode() const { return m_inode; }

private:
    std::string m_path;
    AVIOContext* m_io = nullptr;
    int m_descriptor = -1;
    bool m_created = false;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};
