#pragma once

#include "engine/EngineMessages.h"

#include <QString>

#include <sys/stat.h>

// The render's file, held open from its check to its placing: every step acts on the file the engine
// made, never on whatever its name leads to after someone in a shared folder swapped it.
class RenderedFile {
public:
    RenderedFile() = default;
    RenderedFile(const RenderedFile&) = delete;
    RenderedFile& operator=(const RenderedFile&) = delete;
    ~RenderedFile();

    // Opens `path` without following a link; false unless it is a plain file and, when the engine
    // said which file it made, that one.
    bool open(const QString& path, const EngineRendered& rendered);
    // Whether `path` still names this file.
    bool isAt(const QString& path) const;
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
    struct stat m_info {};
};
