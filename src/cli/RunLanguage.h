#pragma once

#include "text/AppLanguage.h"

#include <QTemporaryDir>

#include <optional>

// The output language of one run. The shared language manager gets a private
// store seeded with the user's stored choice, so the user's choice is honoured
// when the run names none, and nothing this run selects is ever stored.
class RunLanguage {
public:
    explicit RunLanguage(std::optional<AppLanguage> selection);

    RunLanguage(const RunLanguage&) = delete;
    RunLanguage& operator=(const RunLanguage&) = delete;

private:
    QTemporaryDir m_store;
};
