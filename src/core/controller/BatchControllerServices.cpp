#include "controller/BatchControllerServices.h"

#include "engine/EnginePool.h"
#include "files/FileImportService.h"
#include "files/FolderScanner.h"
#include "files/OutputPathService.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/LoudnessProcessingService.h"
#include "loudness/LoudnessTaggingService.h"

BatchControllerServices BatchControllerServices::makeDefault()
{
    BatchControllerServices services;
    services.importService = std::make_shared<FileImportService>(std::make_shared<FolderScanner>());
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
    return services;
}
