#pragma once

#include <QString>

namespace AppState {
// The project version, "0.1.0" when the build gave none.
QString appVersion();
// The build number, "1" when the build gave none.
QString buildNumber();
} // namespace AppState
