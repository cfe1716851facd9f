#pragma once

#include <QString>

#include <optional>

struct FriendlyError {
    // The user-facing sentences, in the current language.
    QString message;
    // Technical detail, as the failure carried it.
    std::optional<QString> details;

    bool operator==(const FriendlyError&) const = default;
};
