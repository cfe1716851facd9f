#pragma once

#include "model/AudioFileItem.h"
#include "model/JobWarning.h"

#include <QList>
#include <QString>

#include <optional>

// An item's status in words, in the current language, made when it is shown so a language switch re-words it.
namespace StatusText {
// Why it failed, what its output warns of, or why a done item was not rendered; empty when the status
// says no more than its kind.
QString message(const AudioFileItem& item);
// The technical words under a failure, or under an analysis that could not measure the file.
std::optional<QString> details(const AudioFileItem& item);
// Why the last analysis could not measure the file.
std::optional<QString> analysisError(const AudioFileItem& item);
// A line each; the render's notices share one line.
QString warnings(const QList<JobWarning>& warnings);
QString warning(const JobWarning& warning);
} // namespace StatusText
