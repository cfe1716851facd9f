/*
 * Opens a QSettings store owned by the caller: the organization and application pair, or a named
 * INI file.
 */
#include "text/UserSettings.h"

namespace UserSettings {

std::unique_ptr<QSettings> open(const QString& fileName)
{
    if (fileName.isEmpty()) {
        return std::make_unique<QSettings>(QString::fromLatin1(organization), QString::fromLatin1(application));
    }
    return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

} // namespace UserSettings
