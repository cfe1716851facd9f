#include "platform/GuiServices.h"

#include "controller/BuildInfo.h"
#include "platform/DefaultSupportPresenter.h"
#include "platform/FileManagerRevealer.h"
#include "platform/FilePanelPresenter.h"
#include "platform/QCReportMaker.h"

namespace GuiServices {

BatchControllerServices makeDefault()
{
    BatchControllerServices services = BatchControllerServices::makeDefault();
    services.qcReportMaker = std::make_shared<QCReportMaker>(BuildInfo::appVersion());
    return services;
}

WindowServices makeWindowServices()
{
    WindowServices services;
    services.panelPresenter = std::make_shared<FilePanelPresenter>();
    services.supportPresenter = std::make_shared<DefaultSupportPresenter>();
    services.folderRevealer = std::make_shared<FileManagerRevealer>();
    return services;
}

} // namespace GuiServices
