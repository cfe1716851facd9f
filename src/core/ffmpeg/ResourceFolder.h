#pragma once

#include <QString>

#include <optional>

namespace ResourceFolder {
// <dir of the executable>/../share/sonavel
QString path();
// The bundled "ffmpeg" program, when the resource folder holds one.
std::optional<QString> ffmpegPath();
} // namespace ResourceFolder
