#pragma once

#include "model/LicenseInfo.h"

#include <QList>
#include <QString>

namespace BuildInfo {
// The project version, "0.1.0" when the build gave none.
QString appVersion();
// The build number, "1" when the build gave none.
QString buildNumber();
// The licences sheet's entries, built once and kept so that a card's id stays
// the same for the whole run.
const QList<LicenseInfo>& builtInLicenses();
} // namespace BuildInfo
