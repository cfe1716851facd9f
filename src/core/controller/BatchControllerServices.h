#pragma once

#include "files/CSVReportService.h"
#include "files/FileImporting.h"
#include "files/OutputFolderStore.h"
#include "files/OutputPathResolving.h"
#include "files/QCReportMaking.h"
#include "loudness/LoudnessAnalyzing.h"
#include "loudness/LoudnessProcessing.h"

#include <memory>

// Every service the controller holds, each behind its interface.
struct BatchControllerServices {
    FileImportingPtr importService;
    OutputPathResolvingPtr outputPathService;
    std::shared_ptr<const OutputFolderStore> folderStore;
    LoudnessAnalyzingPtr analysisService;
    LoudnessProcessingPtr processingService;
    // Tag mode's jobs: loudness tags written into the sources.
    LoudnessProcessingPtr taggingService;
    std::shared_ptr<const CSVReportService> csvReportService;
    // None offers the CSV report alone.
    QCReportMakingPtr qcReportMaker = nullptr;

    // The real core services on the bundled engine.
    static BatchControllerServices makeDefault();
};
