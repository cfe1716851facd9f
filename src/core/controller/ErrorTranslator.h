#pragma once

#include "loudness/ProcessingError.h"
#include "text/FriendlyError.h"

namespace ErrorTranslator {
// `fileName`: the last path component of the item's source, extension included.
FriendlyError translate(const ProcessingError& error, const QString& fileName);
} // namespace ErrorTranslator
