#include "TestLanguage.h"

#include "text/LanguageManager.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

void installTestLanguage(const QString& folder)
{
    QStandardPaths::setTestModeEnabled(true);
    LanguageManager::installShared(
        std::make_unique<LanguageManager>(folder + u"/language.ini"_s, QStringList{u"en-US"_s}));
}

void installTestLanguage(const QTemporaryDir& dir)
{
    installTestLanguage(dir.path());
}

QString inLanguage(AppLanguage language, const std::function<QString()>& make)
{
    LanguageManager::shared().setSelection(language);
    const QString text = make();
    LanguageManager::shared().setSelection(AppLanguage::en);
    return text;
}
