#pragma once

#include "cli/CliOptions.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <optional>

class CliRunner;
class ConsoleWriter;
class FolderWatch;

// sonavel-cli --watch: runs until a signal, processing every supported file that appears or changes under
// the input folders once it has settled, in batches of one CliRunner each with the command line's settings.
class WatchRunner : public QObject {
    Q_OBJECT

public:
    // Unchanged size and modification time for this long, and no writer seen, make a file settled.
    static constexpr qint64 settleMilliseconds = 2000;

    WatchRunner(CliOptions options, ConsoleWriter& console, QObject* parent = nullptr);
    ~WatchRunner() override;

    // Call from the event loop; `finished` follows only on a usage error, a failure to watch, or a signal.
    void start();
    // Cancels the running batch like any run and ends with 128 + `signal` once it is gone.
    void interrupt(int signal = 2);

Q_SIGNALS:
    void finished(int exitStatus);

private:
    struct Seen {
        qint64 size = -1;
        qint64 modified = -1;
        bool operator==(const Seen&) const = default;
    };
    struct Candidate {
        Seen seen;
        qint64 stableSince = 0;
    };

    void touch(const QString& path);
    void forget(const QString& path);
    void poll();
    void startBatch();
    void batchFinished();
    bool isWatchedFile(const QString& path) const;
    void finish(int exitStatus);

    CliOptions m_options;
    ConsoleWriter& m_console;
    QStringList m_folders;
    QString m_outputRoot;
    FolderWatch* m_watch = nullptr;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QHash<QString, Candidate> m_candidates;
    // What each file was when it was handed to a batch, so an event that changes nothing renders nothing.
    QHash<QString, Seen> m_handed;
    QStringList m_pending;
    QPointer<CliRunner> m_batch;
    std::optional<int> m_stopStatus;
    bool m_finished = false;
};
