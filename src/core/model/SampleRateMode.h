#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class SampleRateMode { preserveOriginal, rate44100, rate48000 };

namespace SampleRateModes {
const QList<SampleRateMode>& allCases();
QString rawValue(SampleRateMode mode);
std::optional<SampleRateMode> fromRawValue(const QString& raw);
QString label(SampleRateMode mode);
} // namespace SampleRateModes
