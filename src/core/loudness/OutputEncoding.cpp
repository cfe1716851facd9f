#include "loudness/OutputEncoding.h"

using namespace Qt::StringLiterals;

namespace {

int flacOrPcmDepth(OutputBitDepth depth)
{
    return depth == OutputBitDepth::keep ? keepSourceBitDepth : OutputBitDepths::rawValue(depth);
}

// AIFF and CAF store big-endian samples and WAV little-endian ones; the engine's muxers choose the order.
OutputEncoding pcm(const QString& extension, EngineContainer container, OutputBitDepth depth)
{
    return {extension, container, flacOrPcmDepth(depth)};
}

OutputEncoding mp3()
{
    return {u"mp3"_s, EngineContainer::mp3, 0};
}

OutputEncoding m4a()
{
    return {u"m4a"_s, EngineContainer::m4a, 0};
}

OutputEncoding flac(OutputBitDepth depth)
{
    return {u"flac"_s, EngineContainer::flac, flacOrPcmDepth(depth)};
}

OutputEncoding opus()
{
    return {u"opus"_s, EngineContainer::opus, 0};
}

OutputEncoding video(const QString& extension, const QString& muxer)
{
    return {extension, EngineContainer::m4a, 0, muxer};
}

} // namespace

OutputEncoding OutputEncoding::resolve(SourceAudioFormat sourceFormat, OutputFormatMode mode, OutputBitDepth bitDepth,
                                       const QString& originalExtension)
{
    switch (mode) {
    case OutputFormatMode::keepOriginal:
        switch (sourceFormat) {
        case SourceAudioFormat::wav:
            return pcm(u"wav"_s, EngineContainer::wav, bitDepth);
        case SourceAudioFormat::aiff:
        case SourceAudioFormat::aif:
            return pcm(originalExtension, EngineContainer::aiff, bitDepth);
        case SourceAudioFormat::mp3:
            return mp3();
        case SourceAudioFormat::m4a:
            return m4a();
        case SourceAudioFormat::caf:
            return pcm(u"caf"_s, EngineContainer::caf, bitDepth);
        case SourceAudioFormat::flac:
        // WavPack is lossless; FLAC keeps it so, in a format every player reads.
        case SourceAudioFormat::wv:
            return flac(bitDepth);
        // Vorbis becomes Opus, its successor, which libavformat can write with a cover.
        case SourceAudioFormat::opus:
        case SourceAudioFormat::ogg:
        case SourceAudioFormat::oga:
            return opus();
        // AAC in M4A for what is usually AAC already (ADTS) and for WMA, which nothing here writes.
        case SourceAudioFormat::aac:
        case SourceAudioFormat::wma:
            return m4a();
        // A video stays a video: its own container, its streams copied.
        case SourceAudioFormat::mp4:
        case SourceAudioFormat::m4v:
            return video(originalExtension, u"mp4"_s);
        case SourceAudioFormat::mov:
            return video(originalExtension, u"mov"_s);
        case SourceAudioFormat::mkv:
            return video(originalExtension, u"matroska"_s);
        case SourceAudioFormat::webm:
            return video(originalExtension, u"webm"_s);
        }
        break;
    case OutputFormatMode::wav:
        return pcm(u"wav"_s, EngineContainer::wav, bitDepth);
    case OutputFormatMode::aiff:
        return pcm(u"aiff"_s, EngineContainer::aiff, bitDepth);
    case OutputFormatMode::mp3:
        return mp3();
    case OutputFormatMode::caf:
        return pcm(u"caf"_s, EngineContainer::caf, bitDepth);
    case OutputFormatMode::flac:
        return flac(bitDepth);
    case OutputFormatMode::opus:
        return opus();
    case OutputFormatMode::m4a:
        return m4a();
    }
    return pcm(u"wav"_s, EngineContainer::wav, bitDepth);
}

bool OutputEncoding::isLossy() const
{
    // Matroska audio is Opus for a lossy source; a lossless one is only held to the looser tolerances.
    return isVideo() || container == EngineContainer::mp3 || container == EngineContainer::m4a ||
           container == EngineContainer::opus || container == EngineContainer::mka;
}

EngineRenderSpec OutputEncoding::renderSpec(int sampleRate, double gainDB) const
{
    EngineRenderSpec result;
    result.container = container;
    // A lossy codec has no depth; the engine takes none from it.
    result.bitDepth = bitDepth == 0 ? 24 : bitDepth;
    result.sampleRate = sampleRate;
    result.gainDB = gainDB;
    result.copyCover = true;
    return result;
}
