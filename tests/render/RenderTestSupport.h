#pragma once

// Renders with the ffmpeg program as the processing service does, and reads files back with
// ffprobe and ffmpeg, for comparing the in-process render with it.

#include "render/RenderSpec.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace RenderTestSupport {

// The output file extension of a container, as the service names its files.
QString extensionOf(RenderContainer container);

// The service's command line: -y -hide_banner -nostats -i SOURCE [-af volume=GAINdB] -ar RATE CODEC... OUTPUT;
// a conversion has no filter.
QStringList programArguments(const QString& source, std::optional<double> gainDB, int rate,
                             const RenderSpec& renderSpec, const QString& output);

struct Probe {
    QJsonObject format;
    QJsonObject audio; // the first audio stream
    QJsonObject cover; // the first video stream, empty when there is none
};

// ffprobe -show_format -show_streams in JSON; absent when ffprobe fails.
std::optional<Probe> probe(const QString& path);

// The attached picture's bytes as stored, empty when the file has none.
QByteArray coverBytes(const QString& path);

// The first audio stream decoded to interleaved 16-bit samples.
QByteArray decodedS16(const QString& path);

} // namespace RenderTestSupport
