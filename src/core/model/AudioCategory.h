#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class AudioCategory { music, ambience, sfx, voice, other };

namespace AudioCategories {
const QList<AudioCategory>& allCases();
QString rawValue(AudioCategory category);
std::optional<AudioCategory> fromRawValue(const QString& raw);
} // namespace AudioCategories
