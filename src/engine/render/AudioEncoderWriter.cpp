#include "render/AudioEncoderWriter.h"

#include "libav/SourceReader.h"
#include "render/RenderTags.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/avutil.h>
}

#include <cstring>
#include <string>

namespace {

// Bits per second for the whole stream, whatever the channel count; only the Opus rate below grows
// with the channels.
constexpr std::int64_t aacBitRate = 256000;
constexpr int lameVbrQuality = 2;
constexpr int flacCompressionLevel = 5;
constexpr std::int64_t opusStereoBitRate = 160000;

// Names of a muxer and an encoder as FFmpeg registers them, both pointing at string literals, so
// copies need no ownership.
struct Target {
    const char* muxer;
    const char* encoder;
};

// Maps the container and codec family to FFmpeg names. Compressed codecs settle it in the first
// switch; PCM leaves it and is decided by container, with big-endian samples for AIFF and CAF and
// little-endian for WAV. The bit depth matters here only for PCM: 24 selects the s24 encoders,
// anything else s16, which is why open checks the depth first.
Target targetOf(RenderContainer container, RenderCodec codec, int bitDepth)
{
    const bool wide = bitDepth == 24;
    switch (codec) {
    case RenderCodec::mp3:
        return {"mp3", "libmp3lame"};
    case RenderCodec::aac:
        // The muxer ffmpeg picks for the .m4a extension.
        return {"ipod", "aac"};
    case RenderCodec::flac:
        return {container == RenderContainer::mka ? "matroska" : "flac", "flac"};
    case RenderCodec::opus:
        // Ogg Opus for .opus.
        return {container == RenderContainer::mka ? "matroska" : "opus", "libopus"};
    case RenderCodec::pcm:
        break;
    }
    switch (container) {
    case RenderContainer::aiff:
        return {"aiff", wide ? "pcm_s24be" : "pcm_s16be"};
    case RenderContainer::caf:
        return {"caf", wide ? "pcm_s24be" : "pcm_s16be"};
    default:
        return {"wav", wide ? "pcm_s24le" : "pcm_s16le"};
    }
}

// Where the muxer can carry an attached picture stream; Opus carries its cover as a comment instead.
bool takesCoverStream(RenderContainer container)
{
    switch (container) {
    case RenderContainer::mp3:
    case RenderContainer::m4a:
    case RenderContainer::flac:
    case RenderContainer::aiff:
    case RenderContainer::mka:
        return true;
    case RenderContainer::wav:
    case RenderContainer::caf:
    case RenderContainer::opus:
        break;
    }
    return false;
}

// Float for the lossy encoders (planar where taken, else interleaved, as libopus takes it); FLAC gets
// 16-bit words or 32-bit words holding 24 bits, as PCM does.
AVSampleFormat chooseSampleFormat(const AVCodec* codec, int bitDepth)
{
    // FLAC is settled by bit depth before the float search; bitsPerSample later reads the S32
    // chosen here as 24 bits.
    if (codec->id == AV_CODEC_ID_FLAC) {
        return bitDepth == 24 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
    }
    // The outer loop runs over the wanted formats, so planar float wins even if the encoder lists
    // interleaved float first.
    for (AVSampleFormat wanted : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT}) {
        for (const AVSampleFormat* format = codec->sample_fmts; format && *format != AV_SAMPLE_FMT_NONE; ++format) {
            if (*format == wanted) {
                return *format;
            }
        }
    }
    // PCM encoders list no float format and end up here with their first entry, which is S16 for
    // the 16-bit encoders and S32 for the 24-bit ones.
    return codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
}

} // namespace

AudioEncoderWriter::~AudioEncoderWriter()
{
    abandon();
}

int AudioEncoderWriter::bitsPerSample() const
{
    switch (m_track.context()->sample_fmt) {
    case AV_SAMPLE_FMT_S16:
        return 16;
    case AV_SAMPLE_FMT_S32:
        return 24;
    default:
        return 0;
    }
}

std::optional<RenderError> AudioEncoderWriter::open(const std::string& path, const RenderSpec& renderSpec,
                                                    int sampleRate, const AVChannelLayout& sourceLayout,
                                                    const SourceReader& source)
{
    m_path = path;
    const RenderCodec family = renderCodecOf(renderSpec.container, source.isLossless());
    const bool integer = family == RenderCodec::pcm || family == RenderCodec::flac;
    if (integer && renderSpec.bitDepth != 16 && renderSpec.bitDepth != 24) {
        return RenderError{RenderErrorKind::other,
                           "PCM and FLAC output has 16 or 24 bits, not " + std::to_string(renderSpec.bitDepth)};
    }
    const Target target = targetOf(renderSpec.container, family, renderSpec.bitDepth);
    const AVCodec* codec = avcodec_find_encoder_by_name(target.encoder);
    if (!codec) {
        return RenderError{RenderErrorKind::other, std::string("The encoder ") + target.encoder + " is missing"};
    }
    AVFormatContext* output = nullptr;
    int result = avformat_alloc_output_context2(&output, nullptr, target.muxer, path.c_str());
    if (result < 0) {
        return RenderError::writing(result, "Cannot set up " + path);
    }
    m_output.reset(output);
    AVCodecContext* encoder = m_track.allocate(codec);
    m_picture.reset(av_packet_alloc());
    m_audio = avformat_new_stream(m_output.get(), nullptr);
    if (!encoder || !m_picture || !m_audio) {
        return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + path);
    }

    encoder->sample_rate = sampleRate;
    encoder->time_base = AVRational{1, sampleRate};
    encoder->sample_fmt = chooseSampleFormat(codec, renderSpec.bitDepth);
    AudioTrackEncoder::chooseLayout(codec, sourceLayout, &encoder->ch_layout);
    AVDictionary* codecOptions = nullptr;
    if (codec->id == AV_CODEC_ID_MP3) {
        // -q:a 2
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = lameVbrQuality * FF_QP2LAMBDA;
    } else if (codec->id == AV_CODEC_ID_AAC) {
        encoder->bit_rate = aacBitRate;
    } else if (codec->id == AV_CODEC_ID_FLAC) {
        encoder->compression_level = flacCompressionLevel;
        encoder->bits_per_raw_sample = renderSpec.bitDepth;
    } else if (codec->id == AV_CODEC_ID_OPUS) {
        // VBR (libopus's default) at 160 kbit/s for two channels, as much again for every further pair.
        const int channels = encoder->ch_layout.nb_channels;
        encoder->bit_rate = opusStereoBitRate * ((channels + 1) / 2);
        if (channels > 2) {
            // Surround: Vorbis channel order, one coupled stream per pair.
            av_dict_set(&codecOptions, "mapping_family", "1", 0);
        }
    }
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    auto opened = m_track.open(&codecOptions, path);
    av_dict_free(&codecOptions);
    if (opened) {
        return opened;
    }

    const AVStream* sourceAudio = source.audioStream();
    result = avcodec_parameters_from_context(m_audio->codecpar, encoder);
    if (result < 0) {
        return RenderError::writing(result, "Cannot set up " + path);
    }
    m_audio->time_base = encoder->time_base;
    m_audio->disposition = sourceAudio->disposition;
    // Ogg keeps a file's tags on its stream; elsewhere a stream's tags are the container's own
    // (a handler name), which a Vorbis comment header would carry as if they were the file's.
    const bool oggSource = std::strcmp(source.format()->iformat->name, "ogg") == 0;
    const bool commentsOnTheStream = renderSpec.container == RenderContainer::opus;
    if (commentsOnTheStream == oggSource) {
        RenderTags::copy(sourceAudio->metadata, &m_audio->metadata);
    }
    // The stream's encoder tag names this encoder, as ffmpeg writes it.
    av_dict_set(&m_audio->metadata, "encoder", (std::string(LIBAVCODEC_IDENT " ") + codec->name).c_str(), 0);

    const AVStream* sourceCover = renderSpec.copyCover ? source.coverStream() : nullptr;
    if (sourceCover && takesCoverStream(renderSpec.container)) {
        m_cover = avformat_new_stream(m_output.get(), nullptr);
        if (!m_cover) {
            return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + path);
        }
        if (renderSpec.container == RenderContainer::mka) {
            if (!RenderTags::coverAsAttachment(*sourceCover, m_cover)) {
                return RenderError::writing(AVERROR(ENOMEM), "Cannot copy the cover into " + path);
            }
        } else {
            result = avcodec_parameters_copy(m_cover->codecpar, sourceCover->codecpar);
            if (result < 0) {
                return RenderError::writing(result, "Cannot copy the cover into " + path);
            }
            // The muxer picks its own tag for the codec, as stream copy does.
            m_cover->codecpar->codec_tag = 0;
            m_cover->time_base = sourceCover->time_base;
            m_cover->disposition = sourceCover->disposition;
            av_dict_copy(&m_cover->metadata, sourceCover->metadata, 0);
        }
    }
    if (commentsOnTheStream) {
        // The Ogg muxer writes the stream's tags as the Opus comment header, and cannot take a
        // picture stream: the cover goes in as a picture comment.
        RenderTags::copy(source.format()->metadata, &m_audio->metadata);
        if (sourceCover) {
            const std::string picture = RenderTags::pictureComment(*sourceCover);
            if (!picture.empty()) {
                av_dict_set(&m_audio->metadata, "METADATA_BLOCK_PICTURE", picture.c_str(), 0);
                m_coverComment = true;
            }
        }
    } else {
        RenderTags::copy(source.format()->metadata, &m_output->metadata);
        if (oggSource) {
            RenderTags::copy(sourceAudio->metadata, &m_output->metadata);
        }
    }
    m_coverDropped = sourceCover && !m_cover && !m_coverComment;
    RenderTags::copyChapters(source.format(), m_output.get());

    if (auto error = m_file.create(path)) {
        return error;
    }
    m_output->pb = m_file.io();
    // Written in whole buffers, not flushed after every packet (a PCM packet is a few kilobytes): a write that
    // fails still shows at the next packet once the buffer is due, and at the trailer at the latest.
    m_output->flush_packets = 0;
    AVDictionary* muxerOptions = nullptr;
    if (renderSpec.container == RenderContainer::aiff) {
        // An ID3 chunk holds the tags beyond the name, author and copyright chunks, and the cover.
        av_dict_set(&muxerOptions, "write_id3v2", "1", 0);
    }
    result = avformat_write_header(m_output.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0) {
        return RenderError::writing(result, "Cannot write the header of " + path);
    }
    // Matroska's attachment went in with the header; elsewhere the picture is the stream's one packet.
    if (m_cover && m_cover->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT) {
        result = av_packet_ref(m_picture.get(), &sourceCover->attached_pic);
        if (result < 0) {
            return RenderError::writing(result, "Cannot copy the cover into " + path);
        }
        if (auto error = writePicture()) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<RenderError> AudioEncoderWriter::writePicture()
{
    AVPacket* picture = m_picture.get();
    picture->stream_index = m_cover->index;
    picture->pts = 0;
    picture->dts = 0;
    const int result = av_write_frame(m_output.get(), picture);
    av_packet_unref(picture);
    if (result < 0) {
        return RenderError::writing(result, "Cannot write the cover into " + m_path);
    }
    return std::nullopt;
}

std::optional<RenderError> AudioEncoderWriter::write(const std::uint8_t* const* data, int sampleFrames)
{
    return m_track.write(data, sampleFrames, [this](AVPacket* packet) { return writePacket(packet); });
}

std::optional<RenderError> AudioEncoderWriter::writePacket(AVPacket* packet)
{
    packet->stream_index = m_audio->index;
    av_packet_rescale_ts(packet, m_track.context()->time_base, m_audio->time_base);
    const int result = av_write_frame(m_output.get(), packet);
    if (result < 0) {
        return RenderError::writing(result, "Cannot write " + m_path);
    }
    return std::nullopt;
}

std::optional<RenderError> AudioEncoderWriter::finish()
{
    if (auto error = m_track.finish([this](AVPacket* packet) { return writePacket(packet); })) {
        return error;
    }
    int result = av_write_trailer(m_output.get());
    if (result < 0) {
        return RenderError::writing(result, "Cannot finish " + m_path);
    }
    // A write that failed in the buffer shows only here, before the file is closed.
    result = closeOutput();
    if (result < 0) {
        return RenderError::writing(result, "Cannot write " + m_path);
    }
    return std::nullopt;
}

int AudioEncoderWriter::closeOutput()
{
    if (m_output) {
        m_output->pb = nullptr;
    }
    return m_file.close();
}

void AudioEncoderWriter::abandon()
{
    closeOutput();
    m_output.reset();
}
