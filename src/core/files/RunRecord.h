#pragma once

#include "files/OutputManifest.h"
#include "files/RunJournal.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <shared_mutex>

// The record at an output root as one run uses it: what is up to date, claims on the outputs it is about to
// render, and its own journal. Safe from any thread; nothing in it waits on another process.
class RunRecord {
public:
    // Reads the record at `root` when `reads` (a run that skips what is up to date); any run writes to it.
    RunRecord(QString root, bool reads);

    const QString& root() const { return m_root; }
    // Why the snapshot cannot be read, when the run reads it and it cannot.
    std::optional<QString> damage() const;
    // The snapshot's path, for messages.
    QString snapshotPath() const;

    // As OutputManifest::upToDate; with `fresh`, first adds what other processes recorded since.
    std::optional<ManifestEntry> upToDate(const QString& sourcePath, const QString& folder, const QString& fingerprint,
                                          bool fresh, const std::optional<SourceStamp>& source = std::nullopt);

    // As OutputManifest::replaceable; none unless the run reads the record.
    std::optional<ManifestEntry> replaceable(const QString& sourcePath, const QString& folder, const QString& suffix,
                                             const QString& fingerprint, const QString& stem = {});

    enum class Claim {
        // This process may render the output.
        taken,
        // A live process renders it now.
        heldElsewhere,
        // No claim could be made (the folder is not writable): the render goes ahead without one.
        unavailable,
    };
    // Claims the output that `key` names (source, folder and settings) for this process. A claim whose process
    // is gone is taken over.
    Claim claim(const QString& key, const QString& sourcePath);
    void release(const QString& key);
    // The claim file for `key`.
    QString claimPath(const QString& key) const;

    // Appends `entry` to this process's journal; a failure is kept for finish().
    void record(const ManifestEntry& entry);
    // Flushes and closes the journal and drops this run's claims; the first write failure, if any.
    std::optional<QString> finish();

    // The start of a run: a damaged snapshot is set aside (unless this run reads it and stops), journals are
    // compacted when many, and temporary files left in `outputFolders` by dead processes are removed.
    void tidy(const QStringList& outputFolders);

    // Removes the ".svpart-" files in `folder` whose process is known to be gone; how many.
    static int removeStaleParts(const QString& folder);

private:
    QString m_root;
    bool m_reads;
    mutable std::shared_mutex m_lock;
    OutputManifest m_manifest;
    RunJournal m_journal;
    QSet<QString> m_claims;
};
