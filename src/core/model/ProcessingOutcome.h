#pragma once

#include <QString>

#include <optional>

enum class ProcessingOutcome { success, peakLimited, failed, cancelled };

namespace ProcessingOutcomes {
// The English label, also written in the report.
QString rawValue(ProcessingOutcome outcome);
std::optional<ProcessingOutcome> fromRawValue(const QString& raw);
} // namespace ProcessingOutcomes
