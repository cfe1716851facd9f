#pragma once

#include <QHash>
#include <QList>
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
};

// The hidden record at an output root of what earlier runs wrote there, so a later run can skip an
// output that is still what its settings make. Several processes may share one root: every write
// takes an advisory lock on a file beside it, reads the record again, merges, and replaces it atomically.
class OutputManifest {
public:
    static constexpr const char* fileName = ".sonavel-manifest.json";
    static constexpr const char* lockFileName = ".sonavel-manifest.json.lock";

    // The record at `root`; empty when there is none or it cannot be read.
    static OutputManifest load(const QString& root);
    // Adds `entries` to the record at `root`, replacing entries of the same outputs; the reason when it failed.
    static std::optional<QString> record(const QString& root, const QList<ManifestEntry>& entries);

    // The entry for an output made from `sourcePath` into `folder` (relative to the root, "" for the root)
    // with `fingerprint`, when the source and the output are both still as recorded.
    std::optional<ManifestEntry> upToDate(const QString& sourcePath, const QString& folder,
                                          const QString& fingerprint) const;

    const QHash<QString, ManifestEntry>& entries() const { return m_entries; }

private:
    static QHash<QString, ManifestEntry> read(const QString& path);

    QString m_root;
    QHash<QString, ManifestEntry> m_entries;
    QMultiHash<QString, QString> m_outputsBySource;
};
