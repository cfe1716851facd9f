#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class OutputBitDepth { bit16 = 16, bit24 = 24 };

namespace OutputBitDepths {
const QList<OutputBitDepth>& allCases();
int rawValue(OutputBitDepth depth);
std::optional<OutputBitDepth> fromRawValue(int raw);
QString label(OutputBitDepth depth);
} // namespace OutputBitDepths
