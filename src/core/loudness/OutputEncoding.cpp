#include "loudness/OutputEncoding.h"

namespace {

enum class ByteOrder { little, big };

OutputEncoding pcm(const QString& extension, ByteOrder order, OutputBitDepth depth)
{
    const QString width = depth == OutputBitDepth::bit16 ? QStringLiteral("16") : QStringLiteral("24");
    const QString suffix = order == ByteOrder::little ? QStringLiteral("le") : QStringLiteral("be");
    return {extension, {QStringLiteral("-c:a"), QStringLiteral("pcm_s") + width + suffix}};
}

// Copying the video stream keeps an attached cover picture byte for byte.
OutputEncoding mp3()
{
    return {QStringLiteral("mp3"),
            {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("2"),
             QStringLiteral("-c:v"), QStringLiteral("copy")}};
}

OutputEncoding m4a()
{
    return {QStringLiteral("m4a"),
            {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("256k"),
             QStringLiteral("-c:v"), QStringLiteral("copy")}};
}

} // namespace

OutputEncoding OutputEncoding::resolve(SourceAudioFormat sourceFormat, OutputFormatMode mode, OutputBitDepth bitDepth,
                                       const QString& originalExtension)
{
    switch (mode) {
    case OutputFormatMode::keepOriginal:
        switch (sourceFormat) {
        case SourceAudioFormat::wav:
            return pcm(QStringLiteral("wav"), ByteOrder::little, bitDepth);
        case SourceAudioFormat::aiff:
        case SourceAudioFormat::aif:
            return pcm(originalExtension, ByteOrder::big, bitDepth);
        case SourceAudioFormat::mp3:
            return mp3();
        case SourceAudioFormat::m4a:
            return m4a();
        case SourceAudioFormat::caf:
            return pcm(QStringLiteral("caf"), ByteOrder::big, bitDepth);
        }
        break;
    case OutputFormatMode::wav:
        return pcm(QStringLiteral("wav"), ByteOrder::little, bitDepth);
    case OutputFormatMode::aiff:
        return pcm(QStringLiteral("aiff"), ByteOrder::big, bitDepth);
    case OutputFormatMode::mp3:
        return mp3();
    case OutputFormatMode::caf:
        return pcm(QStringLiteral("caf"), ByteOrder::big, bitDepth);
    }
    return pcm(QStringLiteral("wav"), ByteOrder::little, bitDepth);
}

bool OutputEncoding::isLossy() const
{
    return codecArguments.contains(QStringLiteral("libmp3lame")) || codecArguments.contains(QStringLiteral("aac"));
}
