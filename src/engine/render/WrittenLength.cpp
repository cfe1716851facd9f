#include "render/WrittenLength.h"

#include "libav/SourceOpening.h"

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

} // namespace

std::optional<double> WrittenLength::seconds(const std::string& path, RenderContainer container)
{
    const char* name = demuxerOf(container);
    const AVInputFormat* demuxer = name ? av_find_input_format(name) : nullptr;
    if (!demuxer) {
        return std::nullopt;
    }
    InputFormatHandle context;
    if (SourceOpening::open(path, nullptr, context, demuxer)) {
        return std::nullopt;
    }
    const AVFormatContext* opened = context.get();
    if (opened->duration == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    const AVStream* audio = nullptr;
    for (unsigned i = 0; i < opened->nb_streams && !audio; ++i) {
        if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio = opened->streams[i];
        }
    }
    if (!audio) {
        return std::nullopt;
    }
    // A length worked out from the bit rate is exact for PCM (CAF states no other) and a guess for the rest.
    const AVCodecID codec = audio->codecpar->codec_id;
    const bool pcm = codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
    if (!pcm && opened->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return std::nullopt;
    }
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0) {
        return double(audio->duration) * av_q2d(audio->time_base);
    }
    // What the render wrote holds no video beside the audio, so the file's length is the audio's.
    return double(opened->duration) / AV_TIME_BASE;
}
