#include "libav/SourceOpening.h"

#include "SourceChecks.h"

#include "libav/StreamDecoder.h"

#include <cstring>

namespace {

int isInterrupted(void* cancelled)
{
    return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

} // namespace

namespace SourceOpening {

std::optional<Failure> open(const std::string& path, const std::atomic<bool>* cancelled, InputFormatHandle& opened,
                            const AVInputFormat* forced, bool streamInfo)
{
    using Stage = Failure::Stage;
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return Failure{Stage::opening, AVERROR(ENOMEM), {}};
    }
    format->max_probe_packets = SourceChecks::probePackets;
    if (cancelled) {
        // libav takes a non-const opaque pointer; the callback only reads the flag.
        format->interrupt_callback = {isInterrupted, const_cast<std::atomic<bool>*>(cancelled)};
    }
    const AVInputFormat* demuxer = forced;
    // The probe's own reading of the file, handed to the demuxer rather than opening the file again.
    AVIOContext* probedFile = nullptr;
    if (!demuxer) {
        bool refused = false;
        const int probed = SourceChecks::probeFormat(path, cancelled ? &format->interrupt_callback : nullptr, &demuxer,
                                                     &refused, &probedFile);
        if (refused || probed < 0) {
            avformat_free_context(format);
            return Failure{refused ? Stage::refused : Stage::opening, probed, refused ? demuxer->name : ""};
        }
        format->pb = probedFile;
    }
    // Nested opens (an HLS or concat inside) would inherit the lists too.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", SourceChecks::demuxerAllowlist, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // On failure libav frees the context and clears the pointer.
    int result = avformat_open_input(&format, ("file:" + path).c_str(), demuxer, &options);
    av_dict_free(&options);
    if (result < 0) {
        // libav leaves a file it was handed open.
        avio_closep(&probedFile);
        return Failure{Stage::opening, result, {}};
    }
    if (probedFile) {
        // Closing the format closes the file too, as for one it opened itself (both from avio_open2).
        format->flags &= ~AVFMT_FLAG_CUSTOM_IO;
    }
    opened.reset(format);
    if (!streamInfo) {
        return std::nullopt;
    }
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0) {
        return Failure{Stage::streamInfo, result, {}};
    }
    return std::nullopt;
}

bool headerSuffices(const AVFormatContext& opened)
{
    if (std::strcmp(opened.iformat->name, "wav") != 0 || opened.nb_streams != 1 || opened.nb_chapters != 0) {
        return false;
    }
    const AVStream& audio = *opened.streams[0];
    const AVCodecParameters& header = *audio.codecpar;
    return header.codec_type == AVMEDIA_TYPE_AUDIO && StreamDecoder::isPcmCodec(header.codec_id) &&
           header.codec_id != AV_CODEC_ID_PCM_S16LE && header.sample_rate > 0 && header.ch_layout.nb_channels > 0 &&
           audio.duration != AV_NOPTS_VALUE && audio.duration > 0;
}

} // namespace SourceOpening
