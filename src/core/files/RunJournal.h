#pragma once

#include "files/OutputManifest.h"

#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

// This process's journal at an output root: one line per output, appended with one write each, so a hard kill
// loses nothing placed before it and a reader never sees half a record as a whole one. Safe from any thread.
class RunJournal {
public:
    explicit RunJournal(QString root);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Records `entry`; the file is made on the first. The reason when it failed (kept for error() too).
    std::optional<QString> append(const ManifestEntry& entry);
    // Flushes to the disk and closes; the first failure of this journal, if any.
    std::optional<QString> close();
    std::optional<QString> error() const;
    // The journal's path once made.
    QString path() const;

private:
    std::optional<QString> openLocked();
    void fail(const QString& reason);

    QString m_root;
    mutable std::mutex m_lock;
    int m_fd = -1;
    QString m_path;
    std::optional<QString> m_error;
    std::chrono::steady_clock::time_point m_lastSync;
};
