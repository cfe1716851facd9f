#pragma once

#include "text/LanguageManager.h"

#include <QString>

class QTemporaryDir;

// Standard paths in test mode, and a shared language manager on a private
// settings file in `folder` whose system language is English.
void installTestLanguage(const QString& folder);
void installTestLanguage(const QTemporaryDir& dir);
