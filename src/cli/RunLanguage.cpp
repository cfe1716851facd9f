#include "cli/RunLanguage.h"

#include "text/LanguageManager.h"
#include "text/UserSettings.h"

#include <QLocale>

#include <memory>

RunLanguage::RunLanguage(std::optional<AppLanguage> selection)
{
    // An empty file name would open the user's own store; a path that can never be
    // created keeps every write away from it when no temporary folder is available.
    const QString storeFile = m_store.isValid() ? m_store.filePath(QStringLiteral("language.ini"))
                                                : QStringLiteral("/dev/null/sonavel-language.ini");
    const QVariant stored = UserSettings::open()->value(LanguageManager::key);
    if (stored.isValid()) {
        UserSettings::open(storeFile)->setValue(LanguageManager::key, stored);
    }
    LanguageManager::installShared(std::make_unique<LanguageManager>(storeFile, QLocale::system().uiLanguages()));
    // An explicit "system" means the system's language, whatever the window last chose.
    if (selection) {
        LanguageManager::shared().setSelection(*selection);
    }
}
