#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

// One output a run wrote, with what it was made from and how.
struct ManifestEntry {
    // Relative to the output root.
    QString output;
    // The source's absolute path, size and modification time (ns) when the render began.
    QString source;
    qint64 sourceSize = 0;
    qint64 sourceModified = 0;
    // OutputFingerprint of the settings it was made with.
    QString fingerprint;
    // The output's size and modification time (ns) once placed.
    qint64 outputSize = 0;
    qint64 outputModified = 0;

    bool operator==(const ManifestEntry&) const = default;

    QJsonObject toJson() const;
    // One journal line, without its line end.
    QByteArray toJsonLine() const;
    // An entry of a snapshot, when it names everything an entry must.
    static std::optional<ManifestEntry> fromJson(const QJsonObject& object);
    // A journal line, when it is one.
    static std::optional<ManifestEntry> fromJsonLine(QByteArrayView line);
};
