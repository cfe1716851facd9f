#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One component the licences sheet names.
struct LicenseInfo {
    QUuid id = QUuid::createUuid();
    QString name;
    QString version;
    QString summary;
    // The same in Russian; `shownSummary()` picks the window's language.
    QString summaryRussian;
    // Base name of a ".txt" licence text in the resource folder.
    std::optional<QString> licenseFileName;

    bool operator==(const LicenseInfo&) const = default;

    QString shownSummary() const;

    // The whole licence text read from `resourceFolder` as UTF-8; none when the
    // entry has no text, the file is missing or unreadable, or it is not UTF-8.
    std::optional<QString> fullText(const QString& resourceFolder) const;

    // The FFmpeg libraries, LAME and libebur128 as found at configure time, then the application with
    // `appVersionLine`. BuildInfo::builtInLicenses() keeps the application's list.
    static QList<LicenseInfo> makeBuiltIn(const QString& appVersionLine);
};
