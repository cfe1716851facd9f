/*
 * Reads the version and build macros as UTF-8, puts a default in place of an empty one, and keeps
 * each string in a static made on first use.
 */
#include "controller/BuildInfo.h"

namespace {

QString orFallback(const char* value, const char* fallback)
{
    const QString text = QString::fromUtf8(value);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

} // namespace

namespace BuildInfo {

QString appVersion()
{
    static const QString version = orFallback(SONAVEL_APP_VERSION, "0.1.0");
    return version;
}

QString buildNumber()
{
    static const QString build = orFallback(SONAVEL_BUILD_NUMBER, "1");
    return build;
}

const QList<LicenseInfo>& builtInLicenses()
{
    static const QList<LicenseInfo> entries =
        LicenseInfo::makeBuiltIn(appVersion() + QStringLiteral(" (") + buildNumber() + QStringLiteral(")"));
    return entries;
}

} // namespace BuildInfo
