#include "GuiServices.h"

#include "DefaultSupportPresenter.h"
#include "FileManagerRevealer.h"
#include "FilePanelPresenter.h"

namespace {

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
