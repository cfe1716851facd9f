#pragma once

#include "model/JobError.h"
#include "text/FriendlyError.h"

namespace ErrorTranslator {
// `fileName`: the last path component of the item's source, extension included.
FriendlyError translate(const JobError& error, const QString& fileName);
} // namespace ErrorTranslator
