#pragma once

#include "text/AppLanguage.h"

#include <QTemporaryDir>

// The output language of one run. The shared language manager gets a private
// store seeded with the user's stored choice, so the user's choice is honoured
// with `system` and nothing this run selects is ever stored.
class RunLanguage {
public:
    explicit RunLanguage(AppLanguage selection);

    RunLanguage(const RunLanguage&) = delete;
    RunLanguage& operator=(const RunLanguage&) = delete;

private:
    QTemporaryDir m_store;
};
