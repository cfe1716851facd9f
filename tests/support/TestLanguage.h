#pragma once

#include "text/LanguageManager.h"

#include <QString>

#include <functional>

class QTemporaryDir;

// Standard paths in test mode, and a shared language manager on a private
// settings file in `folder` whose system language is English.
void installTestLanguage(const QString& folder);
void installTestLanguage(const QTemporaryDir& dir);
// The text `make` gives in `language`; the shared manager is back on English after.
QString inLanguage(AppLanguage language, const std::function<QString()>& make);
