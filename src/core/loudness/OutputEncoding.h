#pragma once

#include "engine/EngineMessages.h"
#include "model/OutputBitDepth.h"
#include "model/OutputFormatMode.h"
#include "model/SourceAudioFormat.h"

#include <QString>

struct OutputEncoding {
    // Without a leading point.
    QString fileExtension;
    // What the engine writes: wav, aiff, caf (PCM), flac, mp3 (LAME, VBR quality 2), m4a (AAC 256 kb/s),
    // opus (160 kb/s, 48 kHz), mka (FLAC for a lossless source, else Opus).
    EngineContainer container = EngineContainer::wav;
    // 16, 24 or keepSourceBitDepth for PCM and FLAC; 0 for a lossy codec, which has no fixed depth.
    int bitDepth = 0;
    // A video file written again in its own container (mp4, mov, matroska, webm), every stream kept and each
    // audio track normalised; empty for an audio output.
    QString videoMuxer = {};

    static OutputEncoding resolve(SourceAudioFormat sourceFormat, OutputFormatMode mode, OutputBitDepth bitDepth,
                                  const QString& originalExtension);

    // MP3, AAC and Opus (and Matroska, which may be Opus): their decoded peaks can overshoot what the
    // encoder was fed.
    bool isLossy() const;
    bool isVideo() const { return !videoMuxer.isEmpty(); }

    // The engine's render of this encoding at `sampleRate` (0 keeps the source's; the engine moves a rate the
    // codec cannot take) with `gainDB` applied; an attached cover goes along where the container holds one.
    EngineRenderSpec renderSpec(int sampleRate, double gainDB) const;

    bool operator==(const OutputEncoding&) const = default;
};
