#pragma once

#include "ServiceFakes.h"
#include "TestLanguage.h"

#include "controller/BatchController.h"
#include "window/WindowModel.h"

#include <QList>
#include <QUrl>

#include <memory>

// A controller and its window model over fakes, with handles on each of them.
struct ControllerFixture {
    std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeOutputPaths> paths = std::make_shared<FakeOutputPaths>();
    std::shared_ptr<FakeFolderStore> bookmarks = std::make_shared<FakeFolderStore>();
    std::shared_ptr<GatedAnalyzer> analyzer = std::make_shared<GatedAnalyzer>();
    std::shared_ptr<GatedProcessor> processor = std::make_shared<GatedProcessor>();
    std::shared_ptr<FakeCSV> csv = std::make_shared<FakeCSV>();
    std::shared_ptr<FakeSupport> support = std::make_shared<FakeSupport>();
    std::shared_ptr<FakeRevealer> reveal = std::make_shared<FakeRevealer>();
    std::unique_ptr<BatchController> model;
    // The window's state over `model`, on the panels, support window and reveal above.
    std::unique_ptr<WindowModel> window;

    explicit ControllerFixture(LoudnessAnalyzingPtr analysis = {})
    {
        BatchControllerServices services;
        services.importService = importer;
        services.outputPathService = paths;
        services.folderStore = bookmarks;
        services.analysisService = analysis ? analysis : analyzer;
        services.processingService = processor;
        services.csvReportService = csv;
        model = std::make_unique<BatchController>(services);
        window = std::make_unique<WindowModel>(model.get(), WindowServices{panels, support, reveal});
    }

    // URLs of files under /src; "folder" puts them one folder down in their relative path.
    static QList<QUrl> urls(const QStringList& names, const QString& folder = {})
    {
        QList<QUrl> list;
        for (const QString& name : names) {
            QUrl url = QUrl::fromLocalFile(QStringLiteral("/src/") + name);
            if (!folder.isEmpty()) {
                // The fragment carries the folder, so the local path stays /src/name whatever
                // folder is given.
                url.setFragment(folder);
            }
            list.append(url);
        }
        return list;
    }

    QUuid idOf(const QString& fileName) const
    {
        for (const AudioFileItem& item : model->queue()) {
            if (item.fileName() == fileName) {
                return item.id;
            }
        }
        // A null id means no match. With two rows of one name, the first in queue order is found.
        return {};
    }

    // The name must be in the queue, for the lookup is dereferenced without a check.
    const AudioFileItem& itemNamed(const QString& fileName) const { return *model->item(idOf(fileName)); }

    // Changes a copy of the settings and sets it whole, so the other fields keep their values.
    void setOutputFolder(const QString& path = QStringLiteral("/out"))
    {
        ProcessingSettings settings = model->settings();
        settings.outputFolderURL = QUrl::fromLocalFile(path);
        model->setSettings(settings);
    }
};
