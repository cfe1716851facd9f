/*
 * Decides whether the interface speaks Russian, from a stored selection or, when that is `system`,
 * from the system's first preferred language. The constructor reads both once, so later system
 * changes go unnoticed. One shared instance is built on first use unless another is installed
 * beforehand.
 */
#include "text/LanguageManager.h"

#include "text/UserSettings.h"

#include <QLocale>

#include <mutex>

namespace {

std::unique_ptr<LanguageManager>& sharedSlot()
{
    static std::unique_ptr<LanguageManager> slot;
    return slot;
}

std::once_flag& sharedOnce()
{
    static std::once_flag once;
    return once;
}

} // namespace

LanguageManager::LanguageManager(const QString& settingsFile, const QStringList& preferredLanguages, QObject* parent)
    : QObject(parent)
    , m_settingsFile(settingsFile)
{
    const QString first = preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first();
    // Only the first entry counts: "ru-RU" gives Russian, but "en-US" followed by "ru-RU" does
    // not.
    m_systemIsRussian = first.toLower().startsWith(QLatin1String("ru"));

    const QVariant stored = UserSettings::open(m_settingsFile)->value(key);
    if (stored.typeId() == QMetaType::QString) {
        m_selection = AppLanguages::fromRawValue(stored.toString()).value_or(AppLanguage::system);
    }
}

LanguageManager& LanguageManager::shared()
{
    std::call_once(sharedOnce(), [] {
        if (!sharedSlot()) {
            sharedSlot() = std::make_unique<LanguageManager>(QString(), QLocale::system().uiLanguages());
        }
    });
    return *sharedSlot();
}

void LanguageManager::installShared(std::unique_ptr<LanguageManager> manager)
{
    // Uses up the once flag, so a later shared() cannot build the default. Replacing an instance
    // destroys it, leaving references from earlier shared() calls dangling.
    std::call_once(sharedOnce(), [] {});
    sharedSlot() = std::move(manager);
}

void LanguageManager::setSelection(AppLanguage selection)
{
    // Directly connected listeners still see the old language here; by selectionChanged the new
    // one is in force and handed to the settings.
    Q_EMIT selectionAboutToChange(selection);
    m_selection = selection;
    UserSettings::open(m_settingsFile)->setValue(key, AppLanguages::rawValue(selection));
    Q_EMIT selectionChanged(selection);
}

bool LanguageManager::isRussian() const
{
    return m_selection == AppLanguage::ru || (m_selection == AppLanguage::system && m_systemIsRussian);
}
