#pragma once

#include "model/OutputBitDepth.h"
#include "model/OutputFormatMode.h"
#include "model/SourceAudioFormat.h"

#include <QString>
#include <QStringList>

struct OutputEncoding {
    // Without a leading point.
    QString fileExtension;
    // ffmpeg output options placed just before the output path.
    QStringList codecArguments;

    static OutputEncoding resolve(SourceAudioFormat sourceFormat, OutputFormatMode mode, OutputBitDepth bitDepth,
                                  const QString& originalExtension);

    // MP3 and AAC: their decoded peaks can overshoot what the encoder was fed.
    bool isLossy() const;

    bool operator==(const OutputEncoding&) const = default;
};
