#pragma once

#include <functional>
#include <memory>

class SupportPresenting {
public:
    virtual ~SupportPresenting() = default;

    // Shows the support window; `completion` runs once when it closes.
    virtual void showSupport(std::function<void()> completion) = 0;
};

using SupportPresentingPtr = std::shared_ptr<SupportPresenting>;
