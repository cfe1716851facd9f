#pragma once

#include <QUrl>

#include <optional>

namespace AudioMetadata {
// The sample rate stored in the file's header; absent on any failure.
std::optional<qint64> sampleRate(const QUrl& fileURL);
} // namespace AudioMetadata
