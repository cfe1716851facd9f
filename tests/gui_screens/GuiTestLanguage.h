#pragma once

#include "text/LanguageManager.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// A language manager on a private settings file, English system language.
inline void installTestLanguage(const QTemporaryDir& dir)
{
    QStandardPaths::setTestModeEnabled(true);
    LanguageManager::installShared(std::make_unique<LanguageManager>(dir.filePath(QStringLiteral("settings.ini")),
                                                                     QStringList{QStringLiteral("en-US")}));
}
