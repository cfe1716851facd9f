#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class OutputFormatMode { keepOriginal, wav, aiff, mp3, caf, flac, opus, m4a };

namespace OutputFormatModes {
const QList<OutputFormatMode>& allCases();
QString rawValue(OutputFormatMode mode);
std::optional<OutputFormatMode> fromRawValue(const QString& raw);
QString label(OutputFormatMode mode);
} // namespace OutputFormatModes
