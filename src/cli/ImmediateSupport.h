#pragma once

#include "controller/SupportPresenting.h"

// No support window without a desktop: the batch completes at once.
class ImmediateSupport : public SupportPresenting {
public:
    void showSupport(std::function<void()> completion) override
    {
        if (completion) {
            completion();
        }
    }
};
