#include "text/AppLanguage.h"

#include "text/LanguageManager.h"

namespace AppLanguages {

const QList<AppLanguage>& allCases()
{
    static const QList<AppLanguage> cases{AppLanguage::system, AppLanguage::en, AppLanguage::ru};
    return cases;
}

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::en:
        return QStringLiteral("en");
    case AppLanguage::ru:
        return QStringLiteral("ru");
    }
    return {};
}

std::optional<AppLanguage> fromRawValue(const QString& raw)
{
    for (AppLanguage language : allCases()) {
        if (rawValue(language) == raw) {
            return language;
        }
    }
    return std::nullopt;
}

QString label(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return LanguageManager::pick(QStringLiteral("System"), QStringLiteral("Как в системе"));
    case AppLanguage::en:
        return QStringLiteral("English");
    case AppLanguage::ru:
        return QStringLiteral("Русский");
    }
    return {};
}

} // namespace AppLanguages
