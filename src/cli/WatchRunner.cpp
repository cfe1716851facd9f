#include "cli/WatchRunner.h"

#include "cli/CliPaths.h"
#include "cli/CliRunner.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "cli/ExitStatus.h"
#include "cli/FolderWatch.h"
#include "cli/OpenWriters.h"
#include "files/FileImportService.h"
#include "files/FolderScanner.h"
#include "model/SourceAudioFormat.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

constexpr int pollMilliseconds = 500;

// The usual import, with each file placed below its watched folder as a folder import places it, so the
// output mirrors the folders.
class WatchedImport : public FileImporting {
public:
    explicit WatchedImport(QStringList roots)
        : m_roots(std::move(roots))
    {
    }

    ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing) const override
    {
        return importURLs(urls, existing, QString());
    }

    // The first root that holds the file wins, and the slash added to it keeps /in from matching
    // /input/a.wav. With the root /in, the file /in/live/a.wav gets the relative path live/a.wav;
    // an item below no root stays as the import service made it.
    ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing,
                             const QString& excludedFolder) const override
    {
        ImportSummary summary = m_files.importURLs(urls, existing, excludedFolder);
        for (AudioFileItem& item : summary.items) {
            const QString path = item.sourceURL.toLocalFile();
            for (const QString& root : m_roots) {
                if (path.startsWith(root + u'/')) {
                    item.relativePath = path.mid(root.size() + 1);
                    item.fromFolder = true;
                    break;
                }
            }
        }
        return summary;
    }

private:
    QStringList m_roots;
    FileImportService m_files{std::make_shared<FolderScanner>()};
};

bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

WatchRunner::WatchRunner(CliOptions options, ConsoleWriter& console, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_console(console)
{
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &WatchRunner::poll);
}

WatchRunner::~WatchRunner() = default;

void WatchRunner::start()
{
    for (const QString& input : std::as_const(m_options.inputs)) {
        const QString folder = CliPaths::absoluteClean(input);
        if (!QFileInfo(folder).isDir()) {
            CliUsageError error;
            error.kind = CliUsageError::Kind::watchNeedsFolder;
            error.value = CliTexts::displayPath(folder);
            m_console.printMessage(CliTexts::programName() + u": "_s + CliTexts::usageMessage(error));
            finish(ExitStatus::usage);
            return;
        }
        m_folders.append(QFileInfo(folder).canonicalFilePath());
    }
    const QString output = CliPaths::absoluteClean(m_options.outputFolder);
    errno = 0;
    if (!QDir().mkpath(output)) {
        const int code = errno;
        m_console.printMessage(CliTexts::outputFolderFailed(CliTexts::displayPath(output),
                                                            code == 0 ? u"not a folder"_s : qt_error_string(code)));
        finish(ExitStatus::failed);
        return;
    }
    m_outputRoot = QFileInfo(output).canonicalFilePath();

    m_watch = new FolderWatch(this);
    connect(m_watch, &FolderWatch::fileTouched, this, &WatchRunner::touch);
    connect(m_watch, &FolderWatch::fileGone, this, &WatchRunner::forget);
    if (!m_watch->start(m_folders)) {
        m_console.printMessage(CliTexts::watchFailed(qt_error_string(errno)));
        finish(ExitStatus::failed);
        return;
    }
    if (!m_options.quiet) {
        m_console.printMessage(CliTexts::watching(m_folders.size(), CliTexts::displayPath(m_outputRoot)));
    }
    m_clock.start();
    // What is there already: --skip-existing by nature leaves what an earlier watch rendered alone.
    m_watch->rescan();
    m_poll.start();
}

bool WatchRunner::isWatchedFile(const QString& path) const
{
    const QFileInfo info(path);
    // Hidden files and folders include every run's own temporary .svpart- files and its record.
    if (info.fileName().startsWith(u'.') || !info.isFile()) {
        return false;
    }
    // Only the part below the root is searched for hidden folders, so a watched folder may itself
    // lie in one: with the root /home/.music, /home/.music/a.wav passes and
    // /home/.music/.tmp/a.wav does not.
    for (const QString& root : m_folders) {
        if (isInside(info.absoluteFilePath(), root) && info.absoluteFilePath().mid(root.size()).contains(u"/."_s)) {
            return false;
        }
    }
    // An output folder may lie inside a watched one; without this check each rendered file would
    // be taken as new input.
    if (!m_outputRoot.isEmpty() && isInside(info.absoluteFilePath(), m_outputRoot)) {
        return false;
    }
    return SourceAudioFormats::allRawValues().contains(info.suffix().toLower());
}

void WatchRunner::touch(const QString& path)
{
    if (m_stopStatus || !isWatchedFile(path)) {
        return;
    }
    const QFileInfo info(path);
    const Seen seen{info.size(), info.lastModified().toMSecsSinceEpoch()};
    const auto known = m_candidates.find(path);
    // A repeated event without a change keeps the old stableSince; inserting again would restart
    // the wait.
    if (known != m_candidates.end() && known->seen == seen) {
        return;
    }
    m_candidates.insert(path, Candidate{seen, m_clock.elapsed()});
}

void WatchRunner::forget(const QString& path)
{
    m_candidates.remove(path);
    // Added again later, it is looked at again (and found up to date if nothing changed).
    m_handed.remove(path);
}

void WatchRunner::poll()
{
    const qint64 now = m_clock.elapsed();
    QHash<QString, QString> settled;
    for (auto candidate = m_candidates.begin(); candidate != m_candidates.end();) {
        const QFileInfo info(candidate.key());
        if (!info.isFile()) {
            candidate = m_candidates.erase(candidate);
            continue;
        }
        const Seen seen{info.size(), info.lastModified().toMSecsSinceEpoch()};
        // A change seen here restarts the wait even when no event told of it. A change noticed at
        // 10,500 ms settles the file at the poll at 12,500 ms, if nothing else changes.
        if (seen != candidate->seen) {
            *candidate = Candidate{seen, now};
        } else if (now - candidate->stableSince >= settleMilliseconds) {
            settled.insert(info.canonicalFilePath(), candidate.key());
        }
        ++candidate;
    }
    if (settled.isEmpty()) {
        return;
    }
    QSet<QString> canonical;
    for (auto it = settled.cbegin(); it != settled.cend(); ++it) {
        canonical.insert(it.key());
    }
    const QSet<QString> writing = OpenWriters::among(canonical);
    for (auto it = settled.cbegin(); it != settled.cend(); ++it) {
        // A file still open for writing stays a candidate and is asked about again at the next
        // poll.
        if (writing.contains(it.key())) {
            continue;
        }
        const QString& path = it.value();
        const Seen seen = m_candidates.value(path).seen;
        m_candidates.remove(path);
        // For a path never handed over, value() gives a Seen of -1 and -1, which no existing file
        // matches.
        if (m_handed.value(path) == seen) {
            continue;
        }
        m_handed.insert(path, seen);
        if (!m_pending.contains(path)) {
            m_pending.append(path);
        }
    }
    startBatch();
}

void WatchRunner::startBatch()
{
    if (m_batch || m_stopStatus || m_pending.isEmpty()) {
        return;
    }
    // The batch gets the command line's settings with only the inputs replaced. Files that settle
    // while it runs gather in the emptied pending list until batchFinished().
    CliOptions batch = m_options;
    batch.inputs = m_pending;
    batch.rawArguments.clear();
    m_pending.clear();
    m_batch = new CliRunner(batch, m_console, this);
    m_batch->setImportService(std::make_shared<WatchedImport>(m_folders));
    connect(m_batch, &CliRunner::finished, this, &WatchRunner::batchFinished);
    m_batch->start();
}

void WatchRunner::batchFinished()
{
    // The batch finishes from inside its own calls.
    if (m_batch) {
        m_batch->deleteLater();
        m_batch = nullptr;
    }
    if (m_stopStatus) {
        finish(*m_stopStatus);
        return;
    }
    QTimer::singleShot(0, this, &WatchRunner::startBatch);
}

// The first signal decides the status, for example 130 for signal 2. With a batch running,
// finish() is left to batchFinished(), so the process does not end under the batch.
void WatchRunner::interrupt(int signal)
{
    if (m_stopStatus || m_finished) {
        return;
    }
    m_stopStatus = 128 + signal;
    m_poll.stop();
    if (m_batch) {
        m_batch->interrupt(signal);
        return;
    }
    finish(*m_stopStatus);
}

void WatchRunner::finish(int exitStatus)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_poll.stop();
    Q_EMIT finished(exitStatus);
}
