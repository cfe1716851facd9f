#pragma once

#include <QString>

#include <optional>

// `success` only when the verified output measures at its target; an album track is placed by its album's gain,
// `offTarget` landed elsewhere for another reason, `unmeasurable` had no loudness to place.
enum class ProcessingOutcome { success, peakLimited, failed, cancelled, albumTrack, offTarget, unmeasurable };

namespace ProcessingOutcomes {
// The English label, also written in the report.
QString rawValue(ProcessingOutcome outcome);
std::optional<ProcessingOutcome> fromRawValue(const QString& raw);
} // namespace ProcessingOutcomes
