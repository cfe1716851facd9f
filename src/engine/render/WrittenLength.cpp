#include "render/WrittenLength.h"

#include "libav/SourceOpening.h"
#include "libav/StreamDecoder.h"
#include "libav/WavLayout.h"

#include <algorithm>

namespace {

const char* demuxerOf(RenderContainer container)
{
    switch (container) {
    case RenderContainer::wav:
        return "wav";
    case RenderContainer::aiff:
        return "aiff";
    case RenderContainer::caf:
        return "caf";
    case RenderContainer::mp3:
        return "mp3";
    case RenderContainer::m4a:
        return "mov";
    case RenderContainer::flac:
        return "flac";
    case RenderContainer::opus:
        return "ogg";
    case RenderContainer::mka:
        return "matroska";
    }
    return nullptr;
}

const AVStream* audioOf(const AVFormatContext* opened)
{
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            return opened->streams[i];
        }
    }
    return nullptr;
}

// A PCM file's length from its header alone, read before the stream info (which reads packets) and so at a
// fraction of its cost: the frames the header counts, but no more than the bytes after the header hold. Those
// bytes are the file's own, so a header written before its data went missing does not hide the loss.
std::optional<double> pcmHeaderSeconds(AVFormatContext* opened)
{
    const AVStream* audio = audioOf(opened);
    if (!audio || !StreamDecoder::isPcmCodec(audio->codecpar->codec_id) || audio->duration == AV_NOPTS_VALUE ||
        audio->duration <= 0 || !opened->pb) {
        return std::nullopt;
    }
    const int rate = audio->codecpar->sample_rate;
    const int bytesPerFrame =
        av_get_exact_bits_per_sample(audio->codecpar->codec_id) * audio->codecpar->ch_layout.nb_channels / 8;
    const std::int64_t size = avio_size(opened->pb);
    const std::int64_t dataStart = avio_tell(opened->pb);
    if (rate <= 0 || bytesPerFrame <= 0 || size < 0 || dataStart < 0 || dataStart > size) {
        return std::nullopt;
    }
    const double stated = double(audio->duration) * av_q2d(audio->time_base);
    const double held = double((size - dataStart) / bytesPerFrame) / rate;
    return std::min(stated, held);
}

} // namespace

std::optional<double> WrittenLength::seconds(const std::string& path, RenderContainer container)
{
    // A WAV as its chunk headers and size tell it, without libav's opening; anything unusual is left to libav.
    if (container == RenderContainer::wav) {
        if (const auto layout = WavLayout::read(path); layout && layout->sampleRate > 0 && layout->heldFrames() > 0) {
            return double(layout->heldFrames()) / layout->sampleRate;
        }
    }
    const char* name = demuxerOf(container);
    const AVInputFormat* demuxer = name ? av_find_input_format(name) : nullptr;
    if (!demuxer) {
        return std::nullopt;
    }
    InputFormatHandle context;
    const bool pcmContainer =
        container == RenderContainer::wav || container == RenderContainer::aiff || container == RenderContainer::caf;
    if (SourceOpening::open(path, nullptr, context, demuxer, !pcmContainer)) {
        return std::nullopt;
    }
    if (pcmContainer) {
        if (const auto header = pcmHeaderSeconds(context.get())) {
            return header;
        }
        if (avformat_find_stream_info(context.get(), nullptr) < 0) {
            return std::nullopt;
        }
    }
    const AVFormatContext* opened = context.get();
    if (opened->duration == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    const AVStream* audio = audioOf(opened);
    if (!audio) {
        return std::nullopt;
    }
    // A length worked out from the bit rate is exact for PCM (CAF states no other) and a guess for the rest.
    const AVCodecID codec = audio->codecpar->codec_id;
    if (!StreamDecoder::isPcmCodec(codec) && opened->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return std::nullopt;
    }
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0) {
        return double(audio->duration) * av_q2d(audio->time_base);
    }
    // What the render wrote holds no video beside the audio, so the file's length is the audio's.
    return double(opened->duration) / AV_TIME_BASE;
}
