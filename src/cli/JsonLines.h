#pragma once

#include "model/AudioFileItem.h"
#include "model/CompletionSummary.h"
#include "model/DeliveryVerdict.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The --json lines: one compact object per file, then one for the batch. Numbers absent or not
// finite are null.
namespace JsonLines {

// `destination` is the absolute path written (or found up to date), none when nothing was. A "check" object
// carries `check`, or else the output's verdict against the batch's delivery target.
QByteArray file(const AudioFileItem& item, const std::optional<QString>& destination, const QString& status,
                const QString& message, const std::optional<DeliveryVerdict>& check = std::nullopt);
// With a delivery target, the summary carries "check": {"spec": …, "pass": files meeting it, "fail": the others}.
QByteArray summary(const CompletionSummary& summary, const std::optional<QString>& targetName = std::nullopt,
                   qint64 meeting = 0, qint64 checked = 0);
// The summary of a check: {"summary": {"files": N, "check": {…}}}.
QByteArray checkSummary(qint64 files, const QString& spec, qint64 meeting);

} // namespace JsonLines
