#pragma once

#include <QString>

// The paths the command line works with, made absolute from the working folder.
namespace CliPaths {
QString absoluteClean(const QString& path);
} // namespace CliPaths
