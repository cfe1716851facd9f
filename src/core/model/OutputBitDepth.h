#pragma once

#include <QList>
#include <QString>

#include <optional>

// `keep` keeps a PCM or FLAC source's depth: 16 bits stay 16, wider ones and float become 24.
enum class OutputBitDepth { bit16 = 16, bit24 = 24, keep = 0 };

namespace OutputBitDepths {
const QList<OutputBitDepth>& allCases();
int rawValue(OutputBitDepth depth);
std::optional<OutputBitDepth> fromRawValue(int raw);
QString label(OutputBitDepth depth);
} // namespace OutputBitDepths
