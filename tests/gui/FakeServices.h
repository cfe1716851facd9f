#pragma once

// Small fakes of every service the controller holds, for GUI tests that need
// a real MainViewModel without files, panels or ffmpeg.

#include "controller/MainViewModelServices.h"
#include "model/SourceAudioFormat.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Keeps every URL with a supported extension that the queue does not hold yet.
// With `measured` set, new items arrive already measured (no analysis runs).
class FakeImporter : public FileImporting {
public:
    std::optional<LoudnessMeasurement> measured;
    // Shapes each new item (its position among the new ones given), e.g. to give it a status.
    std::function<void(AudioFileItem&, int)> decorate;

    ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing) const override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_calls.append(urls);
        }
        ImportSummary summary;
        for (const QUrl& url : urls) {
            const auto format = SourceAudioFormats::fromRawValue(QFileInfo(url.path()).suffix().toLower());
            if (!format) {
                ++summary.unsupportedCount;
                continue;
            }
            const bool known = std::any_of(existing.cbegin(), existing.cend(),
                                           [&url](const AudioFileItem& item) { return item.sourceURL == url; }) ||
                               std::any_of(summary.items.cbegin(), summary.items.cend(),
                                           [&url](const AudioFileItem& item) { return item.sourceURL == url; });
            if (known) {
                ++summary.duplicateCount;
                continue;
            }
            AudioFileItem item = AudioFileItem::make(url, url.fileName(), *format);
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
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    mutable QMutex m_mutex;
    mutable QList<QList<QUrl>> m_calls;
};

// Answers every panel with what the test set beforehand.
class FakePanels : public FilePanelPresenting {
public:
    QList<QUrl> presentFilePanel(const QStringList&) override
    {
        ++filePanelCalls;
        return files;
    }
    QList<QUrl> presentFolderPanel() override
    {
        ++folderPanelCalls;
        return folders;
    }
    std::optional<QUrl> presentDestinationFolderPanel() override { return destination; }
    std::optional<QUrl> presentSavePanel(const QString&, const QString&) override { return saveTarget; }

    QList<QUrl> files;
    QList<QUrl> folders;
    std::optional<QUrl> destination;
    std::optional<QUrl> saveTarget;
    int filePanelCalls = 0;
    int folderPanelCalls = 0;
};

class FakePaths : public OutputPathResolving {
public:
    QUrl destinationURL(const AudioFileItem& item, const QUrl& outputRoot, const QString& fileExtension,
                        const ProcessingSettings&, QSet<QString>& reserved) const override
    {
        const QString path =
            outputRoot.toLocalFile() + u'/' + QFileInfo(item.fileName()).completeBaseName() + u'.' + fileExtension;
        reserved.insert(path);
        return QUrl::fromLocalFile(path);
    }

    std::optional<QString> outputFolderWarning(const QUrl&, const QList<QUrl>&) const override { return warning; }

    std::optional<QString> warning;
};

// Measures every file as `measurement`, or fails when none is set. While
// `hold` is set, jobs wait (cancellation still ends them) so items stay "analysing".
class FakeAnalyzer : public LoudnessAnalyzing {
public:
    Result<LoudnessMeasurement, AnalysisFailure> analyze(const QUrl&, double, double,
                                                         const CancellationTokenPtr& cancellation) const override
    {
        while (hold.load() && !cancellation->isCancelled()) {
            QThread::msleep(5);
        }
        if (measurement) {
            return *measurement;
        }
        return AnalysisFailure(LoudnessAnalysisError::parseFailed(QStringLiteral("no measurement")));
    }

    std::optional<LoudnessMeasurement> measurement;
    mutable std::atomic<bool> hold{false};
};

// Fails every job with `failure`, or succeeds when none is set.
class FakeProcessor : public LoudnessProcessing {
public:
    Result<ProcessingResult, ProcessingFailure> process(const AudioFileItem& item, const QUrl& destination,
                                                        const OutputEncoding&, const ProcessingSettings&,
                                                        const CancellationTokenPtr&) const override
    {
        if (failure) {
            return ProcessingFailure(*failure);
        }
        ProcessingResult result;
        result.sourceFileName = item.fileName();
        result.outputFileName = destination.fileName();
        return result;
    }

    std::optional<ProcessingError> failure;
};

class FakeSupport : public SupportPresenting {
public:
    void showSupport(std::function<void()> completion) override
    {
        ++calls;
        if (completion) {
            completion();
        }
    }
    int calls = 0;
};

class FakeRevealer : public FolderRevealing {
public:
    void revealFolder(const QUrl& folderURL) override { revealed.append(folderURL); }
    QList<QUrl> revealed;
};

// One set of fakes and the services made of them. `settingsFile` keeps the
// output folder store away from the user's settings.
struct FakeServices {
    std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakePaths> paths = std::make_shared<FakePaths>();
    std::shared_ptr<FakeAnalyzer> analyzer = std::make_shared<FakeAnalyzer>();
    std::shared_ptr<FakeProcessor> processor = std::make_shared<FakeProcessor>();
    std::shared_ptr<FakeSupport> support = std::make_shared<FakeSupport>();
    std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();

    MainViewModelServices make(const QString& settingsFile) const
    {
        MainViewModelServices services;
        services.importService = importer;
        services.panelPresenter = panels;
        services.outputPathService = paths;
        services.bookmarkStore = std::make_shared<OutputFolderBookmarkStore>(settingsFile);
        services.analysisService = analyzer;
        services.processingService = processor;
        services.csvReportService = std::make_shared<CSVReportService>();
        services.supportPresenter = support;
        services.folderRevealer = revealer;
        return services;
    }
};
