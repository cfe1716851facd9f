#include "loudness/AudioMetadata.h"

#include <QFile>

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace AudioMetadata {

std::optional<qint64> sampleRate(const QUrl& fileURL)
{
    // libav would otherwise print probing complaints about every odd file.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    if (!fileURL.isLocalFile()) {
        return std::nullopt;
    }
    const QByteArray path = QFile::encodeName(fileURL.toLocalFile());
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.constData(), nullptr, nullptr) < 0) {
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
