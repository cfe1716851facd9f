#include "platform/DefaultSupportPresenter.h"

#include "platform/SupportManager.h"

void DefaultSupportPresenter::showSupport(std::function<void()> completion)
{
    SupportManager::shared().showWindow(std::move(completion));
}
