#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class AppLanguage { system, en, ru };

namespace AppLanguages {
const QList<AppLanguage>& allCases();
QString rawValue(AppLanguage language);
std::optional<AppLanguage> fromRawValue(const QString& raw);
// The menu title, in the current language for `system`.
QString label(AppLanguage language);
} // namespace AppLanguages
