#pragma once

// One fake of every service the controller holds, for controller and window
// tests that need a real BatchController without files, panels or ffmpeg. The
// Gated… fakes block each call until the test answers it, for scheduling tests.

#include "FakeAnalyzer.h"

#include "controller/BatchControllerServices.h"
#include "files/FilePaths.h"
#include "model/SourceAudioFormat.h"
#include "window/WindowServices.h"

#include <QHash>
#include <QList>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// A call that blocks its pool thread until the test releases it by key, or
// until its token is cancelled.
template <typename Answer> class Gate {
public:
    void release(const QString& key, Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert_or_assign(key, std::move(answer));
        m_changed.notify_all();
    }

    // Blocks; nullopt when cancelled first.
    std::optional<Answer> wait(const QString& key, const CancellationTokenPtr& token)
    {
        std::unique_lock lock(m_mutex);
        m_started.append(key);
        ++m_inFlight;
        m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
        while (m_answers.find(key) == m_answers.end()) {
            if (token->isCancelled()) {
                --m_inFlight;
                return std::nullopt;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        --m_inFlight;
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
        QStringList keys = started();
        keys.sort();
        return keys;
    }

    int inFlight() const
    {
        std::lock_guard lock(m_mutex);
        return m_inFlight;
    }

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

// Every URL with a supported extension becomes an item named after its file,
// unless the queue or this import holds it already. Names starting with "dup"
// count as duplicates and "bad" as unsupported; a URL's fragment puts the item
// that folder down in its relative path; a URL without a file name adds nothing.
// With `measured` set, new items arrive already measured (no analysis runs).
class FakeImporter : public FileImporting {
public:
    std::optional<LoudnessMeasurement> measured;
    // Shapes each new item (its position among the new ones given), e.g. to give it a status.
    std::function<void(AudioFileItem&, int)> decorate;

    ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing) const override
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.append(urls);
        }
        ImportSummary summary;
        for (const QUrl& given : urls) {
            const QUrl url = given.adjusted(QUrl::RemoveFragment);
            const QString name = url.fileName();
            if (name.isEmpty()) {
                continue;
            }
            const auto format = FilePaths::sourceFormat(name);
            const auto holds = [&url](const AudioFileItem& item) { return item.sourceURL == url; };
            if (name.startsWith(QLatin1String("dup")) || std::any_of(existing.cbegin(), existing.cend(), holds) ||
                std::any_of(summary.items.cbegin(), summary.items.cend(), holds)) {
                ++summary.duplicateCount;
                continue;
            }
            if (name.startsWith(QLatin1String("bad")) || !format) {
                ++summary.unsupportedCount;
                continue;
            }
            const QString relative = given.fragment().isEmpty() ? name : given.fragment() + u'/' + name;
            AudioFileItem item = AudioFileItem::make(url, relative, *format);
            if (measured) {
                item.measurement = measured;
                item.measuredLUFS = measured->inputI;
            }
            if (decorate) {
                decorate(item, static_cast<int>(summary.items.size()));
            }
            summary.items.append(item);
        }
        return summary;
    }

    QList<QList<QUrl>> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    mutable QList<QList<QUrl>> m_calls;
};

// Answers at once with a fixed measurement.
class InstantAnalyzer : public FakeAnalyzer {
public:
    InstantAnalyzer() { measurement = LoudnessMeasurement{-20, -6, 5, -30, 0.1}; }
};

// Each analysis waits until the test releases its file name.
class GatedAnalyzer : public LoudnessAnalyzing {
public:
    mutable Gate<std::optional<LoudnessMeasurement>> gate;
    mutable std::atomic<double> lastTarget{0};
    // Like ffmpeg, which prints what it measured so far when it is terminated.
    std::optional<LoudnessMeasurement> leftWhenCancelled;

    Result<LoudnessMeasurement, JobError> analyze(const QUrl& fileURL, double target, const AnalysisOptions&,
                                                  const CancellationTokenPtr& token,
                                                  const JobProgress& = {}) const override
    {
        lastTarget = target;
        const auto answer = gate.wait(fileURL.fileName(), token);
        if (answer && *answer) {
            return **answer;
        }
        if (!answer && leftWhenCancelled) {
            return *leftWhenCancelled;
        }
        return JobError::damagedSource({});
    }
};

// Fails every job with `failure`, or succeeds when none is set.
class FakeProcessor : public LoudnessProcessing {
public:
    std::optional<JobError> failure;
    // Reported in turn before each job answers.
    QList<double> progressSteps;

    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings&,
                                               const CancellationTokenPtr&,
                                               const JobProgress& progress = {}) const override
    {
        const AudioFileItem& item = job.item;
        [[maybe_unused]] const QUrl& destination = job.destination;
        for (const double fraction : progressSteps) {
            if (progress) {
                progress(fraction);
            }
        }
        if (failure) {
            return *failure;
        }
        ProcessingResult result;
        result.sourceFileName = item.fileName();
        result.outputFileName = destination.fileName();
        return result;
    }
};

// Each render waits until the test releases its file name with an answer.
class GatedProcessor : public LoudnessProcessing {
public:
    using Answer = Result<ProcessingResult, JobError>;
    mutable Gate<Answer> gate;
    // Reported in turn as each job starts, before it waits.
    QList<double> progressSteps;

    Answer process(const JobPlanner::Job& job, const ProcessingSettings&, const CancellationTokenPtr& token,
                   const JobProgress& progress = {}) const override
    {
        const AudioFileItem& item = job.item;
        [[maybe_unused]] const QUrl& destination = job.destination;
        if (job.gainPlan) {
            std::lock_guard lock(m_plannedLock);
            m_planned.append(item.fileName());
            m_plannedGains.insert(item.fileName(), job.gainPlan->plannedGain);
        }
        for (const double fraction : progressSteps) {
            if (progress) {
                progress(fraction);
            }
        }
        const auto answer = gate.wait(item.fileName(), token);
        if (!answer) {
            return JobError::cancelled();
        }
        if (answer->isOk()) {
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

    static Answer limited(QList<JobWarning> warnings)
    {
        ProcessingResult result;
        result.finalLUFS = -18.0;
        result.outcome = ProcessingOutcome::peakLimited;
        result.warnings = std::move(warnings);
        return result;
    }

    // The files whose job came with a gain plan (measured before it started), sorted.
    // The gain each planned job was given, by file name.
    QHash<QString, double> plannedGains() const
    {
        std::lock_guard lock(m_plannedLock);
        return m_plannedGains;
    }

    QStringList planned() const
    {
        std::lock_guard lock(m_plannedLock);
        QStringList names = m_planned;
        names.sort();
        return names;
    }

private:
    mutable std::mutex m_plannedLock;
    mutable QStringList m_planned;
    mutable QHash<QString, double> m_plannedGains;
};

// The item's relative path under the root with the new extension, numbered
// " 2", " 3", … while taken in this run; `warning` for every folder.
class FakeOutputPaths : public OutputPathResolving {
public:
    std::optional<QString> warning;
    mutable int warningCalls = 0;

    QUrl destinationURL(const AudioFileItem& item, const QUrl& outputRoot, const QString& fileExtension,
                        const ProcessingSettings&, OutputReservations& reserved) const override
    {
        QString path = outputRoot.toLocalFile() + u'/' + item.relativePath;
        path = path.left(path.lastIndexOf(u'.') + 1) + fileExtension;
        for (int n = 2; reserved.contains(path); ++n) {
            path = path.left(path.lastIndexOf(u'.')) + u' ' + QString::number(n) + u'.' + fileExtension;
        }
        reserved.reserve(path);
        return QUrl::fromLocalFile(path);
    }

    std::optional<QString> outputFolderWarning(const QUrl&, const QList<QUrl>&) const override
    {
        ++warningCalls;
        return warning;
    }

    std::atomic<bool> writable{true};
    bool canWriteTo(const QUrl&) const override { return writable; }
};

// Answers every panel with what the test set beforehand and records the calls.
class FakePanels : public FilePanelPresenting {
public:
    QList<QUrl> files;
    QList<QUrl> folders;
    std::optional<QUrl> destination;
    std::optional<QUrl> saveTarget;
    // "files", "folders", "destination", "save:<default name>:<extension>".
    QStringList calls;
    QStringList lastExtensions;
    int filePanelCalls = 0;
    int folderPanelCalls = 0;

    QList<QUrl> presentFilePanel(const QStringList& allowedExtensions) override
    {
        calls.append(QStringLiteral("files"));
        ++filePanelCalls;
        lastExtensions = allowedExtensions;
        return files;
    }
    QList<QUrl> presentFolderPanel() override
    {
        calls.append(QStringLiteral("folders"));
        ++folderPanelCalls;
        return folders;
    }
    std::optional<QUrl> presentDestinationFolderPanel() override
    {
        calls.append(QStringLiteral("destination"));
        return destination;
    }
    std::optional<QUrl> presentSavePanel(const QString& defaultName, const QString& allowedExtension) override
    {
        calls.append(QStringLiteral("save:") + defaultName + u':' + allowedExtension);
        return saveTarget;
    }
};

// Keeps the completion until the test calls close(), or runs it at once with `completeAtOnce`.
class FakeSupport : public SupportPresenting {
public:
    bool completeAtOnce = false;
    std::function<void()> pending;
    int shown = 0;

    void showSupport(std::function<void()> completion) override
    {
        ++shown;
        pending = std::move(completion);
        if (completeAtOnce) {
            close();
        }
    }

    void close()
    {
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) {
            completion();
        }
    }
};

class FakeRevealer : public FolderRevealing {
public:
    QList<QUrl> revealed;
    void revealFolder(const QUrl& folderURL) override { revealed.append(folderURL); }
};

class FakeFolderStore : public OutputFolderStore {
public:
    mutable std::optional<QUrl> stored;
    mutable int restoreCalls = 0;

    std::optional<QUrl> restore() const override
    {
        ++restoreCalls;
        return stored;
    }
    void save(const QUrl& folderURL) const override { stored = folderURL; }
};

// One line per result: its source file name.
class FakeCSV : public CSVReportService {
public:
    mutable QList<ProcessingResult> lastResults;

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

// The window tests' set: fakes that answer at once, the real output folder
// store on `settingsFile` (away from the user's settings) and the real CSV.
struct FakeServices {
    std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeOutputPaths> paths = std::make_shared<FakeOutputPaths>();
    std::shared_ptr<FakeAnalyzer> analyzer = std::make_shared<FakeAnalyzer>();
    std::shared_ptr<FakeProcessor> processor = std::make_shared<FakeProcessor>();
    std::shared_ptr<FakeSupport> support = [] {
        auto support = std::make_shared<FakeSupport>();
        support->completeAtOnce = true;
        return support;
    }();
    std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();

    BatchControllerServices make(const QString& settingsFile) const
    {
        BatchControllerServices services;
        services.importService = importer;
        services.outputPathService = paths;
        services.folderStore = std::make_shared<OutputFolderStore>(settingsFile);
        services.analysisService = analyzer;
        services.processingService = processor;
        services.csvReportService = std::make_shared<CSVReportService>();
        return services;
    }

    WindowServices window() const { return {panels, support, revealer}; }
};
