#pragma once

#include <QList>
#include <QString>

#include <optional>

// Files an import takes, by extension. Video containers are taken for their first audio stream.
enum class SourceAudioFormat {
    wav,
    aiff,
    aif,
    mp3,
    m4a,
    caf,
    flac,
    opus,
    ogg,
    oga,
    wv,
    aac,
    wma,
    mp4,
    mov,
    mkv,
    webm,
    m4v
};

namespace SourceAudioFormats {
const QList<SourceAudioFormat>& allCases();
// The lower-case file extension.
QString rawValue(SourceAudioFormat format);
std::optional<SourceAudioFormat> fromRawValue(const QString& raw);
// Whether the format stores every sample (PCM, FLAC, WavPack), so its stated length has no encoder padding.
bool isLossless(SourceAudioFormat format);
// The accepted extensions, in declaration order.
QStringList allRawValues();
} // namespace SourceAudioFormats
