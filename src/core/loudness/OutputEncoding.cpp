#include "loudness/OutputEncoding.h"

using namespace Qt::StringLiterals;

namespace {

// AIFF and CAF store big-endian samples and WAV little-endian ones; the engine's muxers choose the order.
OutputEncoding pcm(const QString& extension, const QString& container, OutputBitDepth depth)
{
    return {extension, container, OutputBitDepths::rawValue(depth)};
}

OutputEncoding mp3()
{
    return {u"mp3"_s, u"mp3"_s, 0};
}

OutputEncoding m4a()
{
    return {u"m4a"_s, u"m4a"_s, 0};
}

} // namespace

OutputEncoding OutputEncoding::resolve(SourceAudioFormat sourceFormat, OutputFormatMode mode, OutputBitDepth bitDepth,
                                       const QString& originalExtension)
{
    switch (mode) {
    case OutputFormatMode::keepOriginal:
        switch (sourceFormat) {
        case SourceAudioFormat::wav:
            return pcm(u"wav"_s, u"wav"_s, bitDepth);
        case SourceAudioFormat::aiff:
        case SourceAudioFormat::aif:
            return pcm(originalExtension, u"aiff"_s, bitDepth);
        case SourceAudioFormat::mp3:
            return mp3();
        case SourceAudioFormat::m4a:
            return m4a();
        case SourceAudioFormat::caf:
            return pcm(u"caf"_s, u"caf"_s, bitDepth);
        }
        break;
    case OutputFormatMode::wav:
        return pcm(u"wav"_s, u"wav"_s, bitDepth);
    case OutputFormatMode::aiff:
        return pcm(u"aiff"_s, u"aiff"_s, bitDepth);
    case OutputFormatMode::mp3:
        return mp3();
    case OutputFormatMode::caf:
        return pcm(u"caf"_s, u"caf"_s, bitDepth);
    }
    return pcm(u"wav"_s, u"wav"_s, bitDepth);
}

bool OutputEncoding::isLossy() const
{
    return container == "mp3"_L1 || container == "m4a"_L1;
}

EngineRenderSpec OutputEncoding::renderSpec(qint64 sampleRate, double gainDB) const
{
    EngineRenderSpec spec;
    spec.container = container;
    spec.bitDepth = bitDepth > 0 ? bitDepth : 24;
    spec.sampleRate = static_cast<int>(sampleRate);
    spec.gainDB = gainDB;
    spec.copyCover = true;
    return spec;
}
