#pragma once

#include "model/AudioFileItem.h"
#include "model/CompletionSummary.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The --json lines: one compact object per file, then one for the batch. Numbers absent or not
// finite are null.
namespace JsonLines {

// `destination` is the absolute path written (or found up to date), none when nothing was.
QByteArray file(const AudioFileItem& item, const std::optional<QString>& destination, const QString& status,
                const QString& message);
QByteArray summary(const CompletionSummary& summary);

} // namespace JsonLines
