#include "loudness/AudioMetadata.h"

#include <QFile>

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

// libav would otherwise print probing complaints about every odd file.
void quietLibav()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Caps the codec probe: a 16-bit WAV is otherwise searched for hidden DTS through the whole file.
constexpr int probePackets = 4;

// nullptr when the file cannot be opened; the caller closes it.
AVFormatContext* openInput(const QByteArray& path)
{
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return nullptr;
    }
    context->max_probe_packets = probePackets;
    // On failure libav frees the context and clears the pointer.
    if (avformat_open_input(&context, path.constData(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    return context;
}

} // namespace

namespace AudioMetadata {

std::optional<double> duration(const QString& path)
{
    quietLibav();
    const QByteArray encoded = QFile::encodeName(path);
    AVFormatContext* context = openInput(encoded);
    if (!context) {
        return std::nullopt;
    }
    std::optional<double> seconds;
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->duration != AV_NOPTS_VALUE) {
        // A length worked out from the bit rate is exact for PCM (CAF states no other) and a guess for the rest.
        bool pcm = false;
        const AVStream* audio = nullptr;
        bool video = false;
        for (unsigned int i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            const AVCodecParameters* parameters = stream->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && !audio) {
                audio = stream;
                pcm =
                    parameters->codec_id >= AV_CODEC_ID_FIRST_AUDIO && parameters->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
            } else if (parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
                       !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                video = true;
            }
        }
        if (pcm || context->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
            if (audio && audio->duration != AV_NOPTS_VALUE && audio->duration > 0) {
                seconds = double(audio->duration) * av_q2d(audio->time_base);
            } else if (!video) {
                // A video beside the audio may run longer than it: then the file's length says nothing.
                seconds = double(context->duration) / AV_TIME_BASE;
            }
        }
    }
    avformat_close_input(&context);
    return seconds;
}

std::optional<qint64> sampleRate(const QUrl& fileURL)
{
    quietLibav();
    if (!fileURL.isLocalFile()) {
        return std::nullopt;
    }
    const QByteArray path = QFile::encodeName(fileURL.toLocalFile());
    AVFormatContext* context = openInput(path);
    if (!context) {
        return std::nullopt;
    }
    std::optional<qint64> rate;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        for (unsigned int i = 0; i < context->nb_streams; ++i) {
            const AVCodecParameters* parameters = context->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
                if (parameters->sample_rate > 0) {
                    rate = parameters->sample_rate;
                }
                break;
            }
        }
    }
    avformat_close_input(&context);
    return rate;
}

} // namespace AudioMetadata
