#include "platform/GuiServices.h"

#include "platform/DefaultSupportPresenter.h"
#include "platform/FileManagerRevealer.h"
#include "platform/FilePanelPresenter.h"

namespace GuiServices {

MainViewModelServices makeDefault()
{
    MainViewModelServices services = MainViewModelServices::makeDefault();
    services.panelPresenter = std::make_shared<FilePanelPresenter>();
    services.supportPresenter = std::make_shared<DefaultSupportPresenter>();
    services.folderRevealer = std::make_shared<FileManagerRevealer>();
    return services;
}

} // namespace GuiServices
