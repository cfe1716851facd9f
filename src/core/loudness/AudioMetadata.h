#pragma once

#include <QUrl>

#include <optional>

namespace AudioMetadata {
// The sample rate stored in the file's header; absent on any failure.
std::optional<qint64> sampleRate(const QUrl& fileURL);
// The playing time in seconds, as the container states it or its packets give it; absent on any failure
// and when libavformat could only guess it from the bit rate of a compressed stream.
std::optional<double> duration(const QString& path);
} // namespace AudioMetadata
