#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class SourceAudioFormat { wav, aiff, aif, mp3, m4a, caf };

namespace SourceAudioFormats {
const QList<SourceAudioFormat>& allCases();
// The lower-case file extension.
QString rawValue(SourceAudioFormat format);
std::optional<SourceAudioFormat> fromRawValue(const QString& raw);
// The accepted extensions, in declaration order.
QStringList allRawValues();
} // namespace SourceAudioFormats
