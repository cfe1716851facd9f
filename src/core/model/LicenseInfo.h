#pragma once

#include "controller/AppState.h"
#include "ffmpeg/ResourceFolder.h"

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
    // Base name of a ".txt" licence text in the resource folder.
    std::optional<QString> licenseFileName;

    bool operator==(const LicenseInfo&) const = default;

    // The whole licence text read from `resourceFolder` as UTF-8; none when the
    // entry has no text, the file is missing or unreadable, or it is not UTF-8.
    std::optional<QString> fullText(const QString& resourceFolder) const;
    std::optional<QString> fullText() const { return fullText(ResourceFolder::path()); }

    // FFmpeg and LAME as found at configure time, then the application with `appVersionLine`.
    static QList<LicenseInfo> makeBuiltIn(const QString& appVersionLine);

    // Built once and kept, so a card's id stays the same for the whole run.
    // Inline so that the model library itself needs neither the controller nor
    // the ffmpeg library at link time.
    static const QList<LicenseInfo>& builtIn()
    {
        static const QList<LicenseInfo> entries =
            makeBuiltIn(AppState::appVersion() + QStringLiteral(" (") + AppState::buildNumber() + QStringLiteral(")"));
        return entries;
    }
};
