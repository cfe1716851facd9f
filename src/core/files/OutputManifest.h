#pragma once

#include "files/ManifestEntry.h"
#include "model/SourceStamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The hidden record at an output root of what earlier runs wrote there, so a later run can skip an output that
// is still what its settings make. It is a snapshot plus one append-only journal per process beside it: several
// processes share one root without waiting on each other, and a reader takes the union.
class OutputManifest {
public:
    static constexpr const char* fileName = ".sonavel-manifest.json";
    static constexpr const char* lockFileName = ".sonavel-manifest.json.lock";
    static constexpr const char* journalFolderName = ".sonavel-manifest.d";
    static constexpr const char* journalSuffix = ".jsonl";

    // The record at `root`: the snapshot and every journal. A snapshot that cannot be read counts as empty, and
    // damage() says why.
    static OutputManifest load(const QString& root);
    // Adds what the journals gained since the load or the last refresh; the snapshot again when it was replaced.
    void refresh();
    // Adds `entries` to the record at `root` through a journal of their own; the reason when it failed.
    static std::optional<QString> record(const QString& root, const QList<ManifestEntry>& entries);

    // Why the snapshot at the root cannot be read, when it cannot.
    const std::optional<QString>& damage() const { return m_damage; }
    // The same for the record at `root`, reading its snapshot alone.
    static std::optional<QString> damageAt(const QString& root);
    const QString& root() const { return m_root; }

    // Folds the journals of finished processes into the snapshot when more than `threshold` are there. Takes the
    // lock without waiting: when another process holds it, that one compacts. A damaged snapshot is kept aside as
    // ".sonavel-manifest.damaged-N.json", never overwritten. The reason when it failed.
    static std::optional<QString> compact(const QString& root, int threshold);
    // Moves a damaged snapshot aside, so a new one can be written; the name it got, when moved.
    static std::optional<QString> setAsideDamaged(const QString& root);

    // The entry for an output made from `sourcePath` into `folder` (relative to the root, "" for the root)
    // with `fingerprint`, when the source and the output are both still as recorded. `source`: the source's size
    // and time when just looked at; it is looked at otherwise.
    std::optional<ManifestEntry> upToDate(const QString& sourcePath, const QString& folder, const QString& fingerprint,
                                          const std::optional<SourceStamp>& source = std::nullopt) const;
    // An output made from `sourcePath` into `folder` whose name ends in `suffix` (".wav") that is still as it was
    // placed, but whose source or settings have changed since: what a new render of that source may replace.
    // The first by name when there are several. With `stem`, only one named `stem` + `suffix` or numbered past
    // it ("stem 2.wav"), for a source with several outputs in one folder.
    std::optional<ManifestEntry> replaceable(const QString& sourcePath, const QString& folder, const QString& suffix,
                                             const QString& fingerprint, const QString& stem = {}) const;
    // A file name without its extension and without the number a taken name was given ("a 2.wav" → "a").
    static QString unnumberedStem(const QString& fileName);
    // What is recorded of the output at `relativePath` (relative to the root), if anything.
    std::optional<ManifestEntry> recorded(const QString& relativePath) const;
    // Whether `relativePath` (relative to the root) is part of the record itself: the snapshot, its lock, a
    // damaged copy, or anything in the journal folder.
    static bool isRecordPath(const QString& relativePath);

    const QHash<QString, ManifestEntry>& entries() const { return m_entries; }

private:
    struct SnapshotIdentity {
        qint64 device = -1;
        qint64 inode = -1;
        qint64 size = -1;
        qint64 modified = -1;
        bool operator==(const SnapshotIdentity&) const = default;
    };

    void add(const ManifestEntry& entry);
    // The file at `relativePath` below the root.
    QString pathBelowRoot(const QString& relativePath) const;
    void readJournals();
    void readSnapshot();

    QString m_root;
    QHash<QString, ManifestEntry> m_entries;
    QMultiHash<QString, QString> m_outputsBySource;
    // How far each journal has been read, up to its last whole line.
    QHash<QString, qint64> m_journalOffsets;
    SnapshotIdentity m_snapshot;
    std::optional<QString> m_damage;
};
