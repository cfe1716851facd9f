#include "controller/BatchControllerServices.h"

#include "engine/EnginePool.h"

#include "files/FileImportService.h"
#include "files/FolderScanner.h"
#include "files/OutputPathService.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/LoudnessProcessingService.h"
#include "loudness/LoudnessTaggingService.h"

namespace {

class NoFilePanels : public FilePanelPresenting {
public:
    QList<QUrl> presentFilePanel(const QStringList&) override { return {}; }
    QList<QUrl> presentFolderPanel() override { return {}; }
    std::optional<QUrl> presentDestinationFolderPanel() override { return std::nullopt; }
    std::optional<QUrl> presentSavePanel(const QString&, const QString&) override { return std::nullopt; }
};

// Without a window there is nothing to show: the batch completes at once.
class ImmediateSupport : public SupportPresenting {
public:
    void showSupport(std::function<void()> completion) override
    {
        if (completion) {
            completion();
        }
    }
};

class NoReveal : public FolderRevealing {
public:
    void revealFolder(const QUrl&) override {}
};

} // namespace

BatchControllerServices BatchControllerServices::makeDefault()
{
    BatchControllerServices services;
    services.importService = std::make_shared<FileImportService>(std::make_shared<FolderScanner>());
    services.panelPresenter = std::make_shared<NoFilePanels>();
    services.outputPathService = std::make_shared<OutputPathService>();
    services.folderStore = std::make_shared<OutputFolderStore>();
    // One set of resident engines for the whole session: analysis, render, render-time measuring and verification.
    const auto engines = EnginePool::bundled();
    const auto analysis = std::make_shared<LoudnessAnalysisService>(engines);
    services.analysisService = analysis;
    services.processingService =
        std::make_shared<LoudnessProcessingService>(std::make_shared<EngineRenderService>(engines), analysis, true);
    services.taggingService = std::make_shared<LoudnessTaggingService>(engines, analysis);
    services.csvReportService = std::make_shared<CSVReportService>();
    services.supportPresenter = std::make_shared<ImmediateSupport>();
    services.folderRevealer = std::make_shared<NoReveal>();
    return services;
}
