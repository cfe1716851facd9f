/*
 * Supplies fakes for the services a MainViewModel is built from, and a fixture that wires them
 * together and keeps a handle on each. The analyzer and the processor block their calling thread
 * in a Gate, keyed by file name, until the test releases an answer or the call's token is
 * cancelled; this lets a test hold work at a chosen point. The other fakes answer at once from
 * fields the test sets, and several record their calls. A test usually prepares the language
 * store, builds the fixture, adjusts the fakes, drives the model and then releases the gates.
 */
#pragma once

#include "controller/MainViewModel.h"
#include "files/CSVReportService.h"
#include "files/OutputFolderBookmarkStore.h"
#include "text/LanguageManager.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

// Test mode for standard paths, and English texts from a private language store.
inline void prepareControllerTest(const QTemporaryDir& dir)
{
    // The language file's path lies inside dir, so the caller should keep dir for as long as texts
    // are used.
    QStandardPaths::setTestModeEnabled(true);
    LanguageManager::installShared(std::make_unique<LanguageManager>(dir.filePath(QStringLiteral("lang.ini")),
                                                                     QStringList{QStringLiteral("en-US")}));
}

// A call that blocks its pool thread until the test releases it by key, or
// until its token is cancelled.
template <typename Answer> class Gate {
public:
    // May come before or after the matching wait(). The answer stays stored, so later calls with
    // the same key return at once, and a second release replaces it for them.
    void release(const QString& key, Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert_or_assign(key, std::move(answer));
        // Wakes every waiter, since calls with different keys share one condition variable and
        // each checks for its own key.
        m_changed.notify_all();
    }

    // Blocks; nullopt when cancelled first.
    std::optional<Answer> wait(const QString& key, const CancellationTokenPtr& token)
    {
        std::unique_lock lock(m_mutex);
        // Recorded before blocking, so started() and inFlight() show a call while it is still
        // held.
        m_started.append(key);
        ++m_inFlight;
        m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
        // The answer is looked for before the token, so a call that has already been released
        // returns its answer even if it is cancelled as well.
        while (m_answers.find(key) == m_answers.end()) {
            if (token->isCancelled()) {
                --m_inFlight;
                return std::nullopt;
            }
            // Cancelling a token does not signal this condition variable, so the wait ends every 5
            // ms to look at the token again. The mutex is free meanwhile, which is what lets
            // release() in.
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        --m_inFlight;
        // Returns a copy and leaves the answer in the map for the next call.
        return m_answers.find(key)->second;
    }

    // Keys in the order their calls arrived; calls started together may arrive in any order.
    QStringList started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

    QStringList startedSorted() const
    {
        // started() takes the lock itself. Locking here as well would deadlock, as std::mutex is
        // not recursive.
        QStringList keys = started();
        keys.sort();
        return keys;
    }

    int inFlight() const
    {
        std::lock_guard lock(m_mutex);
        return m_inFlight;
    }

    // The highest number of calls that were ever held at the same time, for checking a limit on
    // parallel work. It never goes down.
    int maxInFlight() const
    {
        std::lock_guard lock(m_mutex);
        return m_maxInFlight;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<QString, Answer> m_answers;
    QStringList m_started;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

// Every URL becomes an item named after its file; URLs whose file name starts
// with "dup" count as duplicates and "bad" as unsupported.
class FakeImporter : public FileImporting {
public:
    // The current queue is ignored: only the name's prefix makes a duplicate. A URL without a file
    // name, such as one ending in a slash, is dropped without being counted.
    ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>&) const override
    {
        ImportSummary summary;
        for (const QUrl& url : urls) {
            const QString name = url.fileName();
            if (name.startsWith(QLatin1String("dup"))) {
                ++summary.duplicateCount;
            } else if (name.startsWith(QLatin1String("bad"))) {
                ++summary.unsupportedCount;
            } else if (!name.isEmpty()) {
                // The fragment carries the folder set by ControllerFixture::urls():
                // "/src/a.wav#Album" gives the relative path "Album/a.wav". It is removed from the
                // item's own URL, which must name the plain file.
                const QString relative = url.fragment().isEmpty() ? name : url.fragment() + u'/' + name;
                summary.items.append(
                    AudioFileItem::make(url.adjusted(QUrl::RemoveFragment), relative, SourceAudioFormat::wav));
            }
        }
        return summary;
    }
};

// The gate's answer is itself optional, so wait() returns two layers: an empty outer one means
// cancelled, an empty inner one means the test released a failure.
class FakeAnalyzer : public LoudnessAnalyzing {
public:
    mutable Gate<std::optional<LoudnessMeasurement>> gate;
    // Atomic because analyses run on pool threads while the test reads it.
    mutable std::atomic<double> lastTarget{0};
    // Like ffmpeg, which prints what it measured so far when it is terminated.
    std::optional<LoudnessMeasurement> leftWhenCancelled;

    Result<LoudnessMeasurement, AnalysisFailure> analyze(const QUrl& fileURL, double target, double,
                                                         const CancellationTokenPtr& token) const override
    {
        lastTarget = target;
        const auto answer = gate.wait(fileURL.fileName(), token);
        if (answer && *answer) {
            return **answer;
        }
        // Hands back a measurement as a success although the call was cancelled, so a test can
        // check that the controller does not rely on cancelled calls failing.
        if (!answer && leftWhenCancelled) {
            return *leftWhenCancelled;
        }
        // Reached by a released failure, and by a cancelled call with nothing left to return.
        return AnalysisFailure(LoudnessAnalysisError::parseFailed({}));
    }
};

// Answers at once with a fixed measurement.
class InstantAnalyzer : public LoudnessAnalyzing {
public:
    Result<LoudnessMeasurement, AnalysisFailure> analyze(const QUrl&, double, double,
                                                         const CancellationTokenPtr&) const override
    {
        return LoudnessMeasurement{-20, -6, 5, -30, 0.1};
    }
};

// Holds each call in the gate under the source's file name. Cancelled calls come back as a
// cancelled error, not as a result.
class FakeProcessor : public LoudnessProcessing {
public:
    using Answer = Result<ProcessingResult, ProcessingFailure>;
    mutable Gate<Answer> gate;

    Answer process(const AudioFileItem& item, const QUrl& destination, const OutputEncoding&, const ProcessingSettings&,
                   const CancellationTokenPtr& token) const override
    {
        const auto answer = gate.wait(item.fileName(), token);
        if (!answer) {
            return ProcessingFailure(ProcessingError::cancelled());
        }
        if (answer->isOk()) {
            // success() and limited() don't know which file they will be released for, so the
            // names are filled in here from the actual call. A released failure is passed on
            // unchanged.
            ProcessingResult result = answer->value();
            result.sourceFileName = item.fileName();
            result.outputFileName = destination.fileName();
            return result;
        }
        return *answer;
    }

    static Answer success(double finalLUFS = -14.0)
    {
        ProcessingResult result;
        result.finalLUFS = finalLUFS;
        result.outcome = ProcessingOutcome::success;
        return result;
    }

    // Lands at -18.0, below the -14.0 that success() gives by default, with an optional warning
    // for the item.
    static Answer limited(std::optional<QString> warning)
    {
        ProcessingResult result;
        result.finalLUFS = -18.0;
        result.outcome = ProcessingOutcome::peakLimited;
        result.warningMessage = std::move(warning);
        return result;
    }
};

class FakeOutputPaths : public OutputPathResolving {
public:
    std::optional<QString> warning;
    mutable int warningCalls = 0;

    // Works from names alone and never looks at the disk: "Album/a.flac" with root /out and
    // extension wav gives "/out/Album/a.wav". The relative path needs an extension, because
    // everything after the last dot is replaced.
    QUrl destinationURL(const AudioFileItem& item, const QUrl& outputRoot, const QString& fileExtension,
                        const ProcessingSettings&, QSet<QString>& reserved) const override
    {
        QString path = outputRoot.toLocalFile() + u'/' + item.relativePath;
        path = path.left(path.lastIndexOf(u'.') + 1) + fileExtension;
        // If "a.wav" is already taken in this set, the next item of that name gets "a 2.wav".
        for (int n = 2; reserved.contains(path); ++n) {
            path = path.left(path.lastIndexOf(u'.')) + u' ' + QString::number(n) + u'.' + fileExtension;
        }
        // The caller's set carries the taken names from one call to the next, so the same set must
        // be passed for a whole batch.
        reserved.insert(path);
        return QUrl::fromLocalFile(path);
    }

    std::optional<QString> outputFolderWarning(const QUrl&, const QList<QUrl>&) const override
    {
        ++warningCalls;
        return warning;
    }
};

class FakePanels : public FilePanelPresenting {
public:
    QList<QUrl> files;
    QList<QUrl> folders;
    // Left unset, this panel and the save panel return no URL.
    std::optional<QUrl> destination;
    std::optional<QUrl> saveTarget;
    // One entry for each panel shown, in order, so a test can check both which panels appeared and
    // when.
    QStringList calls;
    QStringList lastExtensions;

    QList<QUrl> presentFilePanel(const QStringList& allowedExtensions) override
    {
        calls.append(QStringLiteral("files"));
        lastExtensions = allowedExtensions;
        return files;
    }
    QList<QUrl> presentFolderPanel() override
    {
        calls.append(QStringLiteral("folders"));
        return folders;
    }
    std::optional<QUrl> presentDestinationFolderPanel() override
    {
        calls.append(QStringLiteral("destination"));
        return destination;
    }
    std::optional<QUrl> presentSavePanel(const QString& defaultName, const QString& allowedExtension) override
    {
        // Name and extension go into the entry, so "report" and "csv" are recorded as
        // "save:report:csv".
        calls.append(QStringLiteral("save:") + defaultName + u':' + allowedExtension);
        return saveTarget;
    }
};

// Keeps the completion instead of calling it, as if the support window were still open. The test
// ends that state with close().
class FakeSupport : public SupportPresenting {
public:
    std::function<void()> pending;
    int shown = 0;

    void showSupport(std::function<void()> completion) override
    {
        ++shown;
        pending = std::move(completion);
    }

    void close()
    {
        // The stored function is taken out before it is called, so a completion that shows support
        // again can store a new one without losing it. Calling close() with nothing pending does
        // nothing.
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) {
            completion();
        }
    }
};

class FakeReveal : public FolderRevealing {
public:
    QList<QUrl> revealed;
    void revealFolder(const QUrl& folderURL) override { revealed.append(folderURL); }
};

class FakeBookmarks : public OutputFolderBookmarkStore {
public:
    // Set by the test to play a remembered folder, or by save(). It is mutable because the store's
    // methods are const.
    mutable std::optional<QUrl> stored;
    mutable int restoreCalls = 0;

    std::optional<QUrl> restore() const override
    {
        ++restoreCalls;
        return stored;
    }
    void save(const QUrl& folderURL) const override { stored = folderURL; }
};

class FakeCSV : public CSVReportService {
public:
    // The results of the latest call, for checking what the controller put into a report.
    mutable QList<ProcessingResult> lastResults;

    // One line for each result with only the source name, enough to check selection and order
    // without the real columns.
    QString makeCSV(const QList<ProcessingResult>& results) const override
    {
        lastResults = results;
        QString text;
        for (const ProcessingResult& result : results) {
            text += result.sourceFileName + QStringLiteral("\r\n");
        }
        return text;
    }
};

// A controller over fakes, with handles on each of them.
struct ControllerFixture {
    std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeOutputPaths> paths = std::make_shared<FakeOutputPaths>();
    std::shared_ptr<FakeBookmarks> bookmarks = std::make_shared<FakeBookmarks>();
    std::shared_ptr<FakeAnalyzer> analyzer = std::make_shared<FakeAnalyzer>();
    std::shared_ptr<FakeProcessor> processor = std::make_shared<FakeProcessor>();
    std::shared_ptr<FakeCSV> csv = std::make_shared<FakeCSV>();
    std::shared_ptr<FakeSupport> support = std::make_shared<FakeSupport>();
    std::shared_ptr<FakeReveal> reveal = std::make_shared<FakeReveal>();
    // Declared last and so destroyed first, before the fixture gives up its own hold on the fakes.
    std::unique_ptr<MainViewModel> model;

    // Shares the same objects with the model, so a test may still change the fakes after
    // construction. A given analysis service takes the place of the gated analyzer, whose handle
    // then exists but is not called by the model.
    explicit ControllerFixture(LoudnessAnalyzingPtr analysis = {})
    {
        MainViewModelServices services;
        services.importService = importer;
        services.panelPresenter = panels;
        services.outputPathService = paths;
        services.bookmarkStore = bookmarks;
        services.analysisService = analysis ? analysis : analyzer;
        services.processingService = processor;
        services.csvReportService = csv;
        services.supportPresenter = support;
        services.folderRevealer = reveal;
        model = std::make_unique<MainViewModel>(services);
    }

    // URLs of files under /src; "folder" puts them one folder down in their relative path.
    static QList<QUrl> urls(const QStringList& names, const QString& folder = {})
    {
        QList<QUrl> list;
        for (const QString& name : names) {
            // The paths need not exist, since the importer reads only the URL.
            QUrl url = QUrl::fromLocalFile(QStringLiteral("/src/") + name);
            if (!folder.isEmpty()) {
                url.setFragment(folder);
            }
            list.append(url);
        }
        return list;
    }

    // The first queue item with this name, or a null id if there is none. Names used in one test
    // should differ for this to be clear.
    QUuid idOf(const QString& fileName) const
    {
        for (const AudioFileItem& item : model->queue()) {
            if (item.fileName() == fileName) {
                return item.id;
            }
        }
        return {};
    }

    // The name must be in the queue, since the lookup result is dereferenced directly.
    const AudioFileItem& itemNamed(const QString& fileName) const { return *model->item(idOf(fileName)); }

    void setOutputFolder(const QString& path = QStringLiteral("/out"))
    {
        // Changes a copy and sets it back whole, so the other settings keep their values.
        ProcessingSettings settings = model->settings();
        settings.outputFolderURL = QUrl::fromLocalFile(path);
        model->setSettings(settings);
    }
};
