#pragma once

#include "controller/FilePanelPresenting.h"
#include "controller/FolderRevealing.h"
#include "controller/SupportPresenting.h"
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
    FilePanelPresentingPtr panelPresenter;
    OutputPathResolvingPtr outputPathService;
    std::shared_ptr<const OutputFolderStore> folderStore;
    LoudnessAnalyzingPtr analysisService;
    LoudnessProcessingPtr processingService;
    // Tag mode's jobs: loudness tags written into the sources.
    LoudnessProcessingPtr taggingService;
    std::shared_ptr<const CSVReportService> csvReportService;
    SupportPresentingPtr supportPresenter;
    FolderRevealingPtr folderRevealer;
    // None offers the CSV report alone.
    QCReportMakingPtr qcReportMaker = nullptr;

    // The real core services on the bundled engine. The panel, support and
    // reveal seams need a GUI: here they do nothing until the caller sets them.
    static BatchControllerServices makeDefault();
};
