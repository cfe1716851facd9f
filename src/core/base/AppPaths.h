#pragma once

#include <QString>

#include <optional>

namespace AppPaths {
// <dir of the executable>/../share/sonavel
QString path();
// <dir of the executable>/../libexec/sonavel/sonavel-engine, when it is there; never searched for.
std::optional<QString> enginePath();
} // namespace AppPaths
