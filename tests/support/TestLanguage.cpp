/*
 * Both overloads end in one place: the directory form passes its path on, and the string form
 * turns test mode on before it installs the manager.
 */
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
