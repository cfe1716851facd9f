#pragma once

#include "window/SupportPresenting.h"

// The controller's support seam: the one shared support window.
class DefaultSupportPresenter : public SupportPresenting {
public:
    // GUI thread only.
    void showSupport(std::function<void()> completion) override;
};
