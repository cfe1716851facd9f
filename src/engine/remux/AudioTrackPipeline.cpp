#include "remux/AudioTrackPipeline.h"

#include "render/SampleConverter.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>

namespace {

constexpr int flacCompressionLevel = 5;
constexpr int lameVbrQuality = 2;

// The encoder's format nearest the track's depth: 16-bit or 24-in-32 words for PCM and FLAC, float
// (planar where taken) for the lossy codecs.
AVSampleFormat sampleFormatFor(const AVCodec& encoder, int bitDepth)
{
    const auto takes = [&](AVSampleFormat wanted) {
        for (const AVSampleFormat* format = encoder.sample_fmts; format && *format != AV_SAMPLE_FMT_NONE; ++format) {
            if (*format == wanted) {
                return true;
            }
        }
        return false;
    };
    if (bitDepth == 16 && takes(AV_SAMPLE_FMT_S16)) {
        return AV_SAMPLE_FMT_S16;
    }
    if (bitDepth == 24 && takes(AV_SAMPLE_FMT_S32)) {
        return AV_SAMPLE_FMT_S32;
    }
    for (AVSampleFormat format : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S16}) {
        if (takes(format)) {
            return format;
        }
    }
    return AV_SAMPLE_FMT_FLTP;
}

int bitsOf(AVSampleFormat format)
{
    return format == AV_SAMPLE_FMT_S16 ? 16 : format == AV_SAMPLE_FMT_S32 ? 24 : 0;
}

} // namespace

AudioTrackPipeline::~AudioTrackPipeline()
{
    av_channel_layout_uninit(&m_sourceLayout);
}

std::optional<RenderError> AudioTrackPipeline::open(const AVStream& stream, const RemuxTrackSpec& spec,
                                                    const AVOutputFormat& muxer, const std::string& path)
{
    m_path = path;
    m_stream = &stream;
    m_spec = spec;
    if (auto error = m_decoder.open(stream, path)) {
        return error;
    }
    m_codec = TrackCodecRules::choose(*stream.codecpar, m_decoder.precisionBits(), muxer);
    if (!m_codec.encoder) {
        return RenderError{RenderErrorKind::other,
                           "No encoder for audio stream " + std::to_string(stream.index) + " of " + path};
    }
    AVCodecContext* encoder = m_encoder.allocate(m_codec.encoder);
    if (!encoder) {
        return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + path);
    }
    encoder->sample_rate = m_codec.sampleRate;
    encoder->time_base = AVRational{1, m_codec.sampleRate};
    encoder->sample_fmt = sampleFormatFor(*m_codec.encoder, m_codec.bitDepth);
    // AAC's own layouts are the default ones; any other (5.1 with side channels, as DTS has) would need a
    // channel table many decoders ignore. Side channels are written as the back ones, unmixed.
    AVChannelLayout& sourceLayout = m_sourceLayout;
    av_channel_layout_copy(&sourceLayout, &m_decoder.layout());
    if (m_codec.encoder->id == AV_CODEC_ID_AAC) {
        AVChannelLayout standard{};
        av_channel_layout_default(&standard, sourceLayout.nb_channels);
        if (standard.order == AV_CHANNEL_ORDER_NATIVE && sourceLayout.nb_channels > 2) {
            av_channel_layout_uninit(&sourceLayout);
            sourceLayout = standard;
        }
    }
    AudioTrackEncoder::chooseLayout(m_codec.encoder, sourceLayout, &encoder->ch_layout);
    AVDictionary* options = nullptr;
    switch (m_codec.encoder->id) {
    case AV_CODEC_ID_FLAC:
        encoder->compression_level = flacCompressionLevel;
        encoder->bits_per_raw_sample = bitsOf(encoder->sample_fmt);
        break;
    case AV_CODEC_ID_MP3:
        if (stream.codecpar->bit_rate > 0) {
            encoder->bit_rate = stream.codecpar->bit_rate;
        } else {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            encoder->global_quality = lameVbrQuality * FF_QP2LAMBDA;
        }
        break;
    case AV_CODEC_ID_OPUS:
        encoder->bit_rate = m_codec.bitRate;
        if (encoder->ch_layout.nb_channels > 2) {
            // Surround: Vorbis channel order, one coupled stream per pair.
            av_dict_set(&options, "mapping_family", "1", 0);
        }
        break;
    default:
        encoder->bit_rate = m_codec.bitRate;
        if (bitsOf(encoder->sample_fmt) > 0) {
            encoder->bits_per_raw_sample = bitsOf(encoder->sample_fmt);
        }
        break;
    }
    if (muxer.flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    auto opened = m_encoder.open(&options, path);
    av_dict_free(&options);
    if (opened) {
        return opened;
    }

    const int rate = encoder->sample_rate;
    const int channels = encoder->ch_layout.nb_channels;
    if (rate != m_decoder.sampleRate() || av_channel_layout_compare(&encoder->ch_layout, &sourceLayout) != 0) {
        SwrContext* context = nullptr;
        const int result = openSampleConverter(&context, encoder->ch_layout, rate, sourceLayout, AV_SAMPLE_FMT_FLTP,
                                               m_decoder.sampleRate());
        m_resampler.reset(context);
        if (result < 0) {
            return RenderError::writing(result, "Cannot convert the samples of " + path);
        }
    }
    // Matroska keeps no encoder delay but Opus's, which the decoder trims; of every other codec its decoders
    // keep the delay, so the source's own delay stands in for ours and the samples after it start where
    // they started. Either way the first packet goes where the source's first sample was.
    const bool matroska = std::strcmp(muxer.name, "matroska") == 0 || std::strcmp(muxer.name, "webm") == 0;
    if (matroska) {
        m_startShift = encoder->initial_padding;
        if (m_codec.encoder->id != AV_CODEC_ID_OPUS && !m_codec.substituted) {
            m_delayFrames = encoder->initial_padding;
        }
    }
    if (spec.limiter) {
        m_limiter.emplace(channels, rate, spec.gainDB, spec.limiter->ceilingDBTP, spec.limiter->allowanceDB);
    }
    // Dither where bits are lost, as the single-track render does.
    const int bits = bitsOf(encoder->sample_fmt);
    const bool changed = spec.gainDB != 0 || spec.limiter || m_resampler;
    const bool dither = bits > 0 && (bits < m_decoder.precisionBits() || (changed && bits == 16));
    m_quantiser = std::make_unique<PcmDither>(AudioTrackEncoder::quantiserOutput(encoder->sample_fmt), channels,
                                              m_limiter ? 0.0 : spec.gainDB, dither);
    return std::nullopt;
}

std::optional<RenderError> AudioTrackPipeline::feed(const AVPacket* packet, const AudioTrackEncoder::PacketSink& sink)
{
    return m_decoder.decode(packet, [&](const float* const* planes, int frames, std::int64_t pts) {
        return take(planes, frames, pts, sink);
    });
}

std::optional<RenderError> AudioTrackPipeline::take(const float* const* planes, int frames, std::int64_t pts,
                                                    const AudioTrackEncoder::PacketSink& sink)
{
    if (!m_started) {
        m_started = true;
        // The first decoded sample (the decoder has trimmed the encoder delay) is where the track starts.
        std::int64_t start = pts != AV_NOPTS_VALUE ? pts : m_stream->start_time;
        if (start == AV_NOPTS_VALUE) {
            start = 0;
        }
        m_encoder.setFirstTimestamp(av_rescale_q(start, m_stream->time_base, m_encoder.context()->time_base) +
                                    m_startShift);
    }
    return resample(planes, frames, sink);
}

std::optional<RenderError> AudioTrackPipeline::resample(const float* const* planes, int frames,
                                                        const AudioTrackEncoder::PacketSink& sink)
{
    if (!m_resampler) {
        return encode(planes, static_cast<std::size_t>(frames), sink);
    }
    const int channels = m_encoder.context()->ch_layout.nb_channels;
    for (;;) {
        const int room = std::max(swr_get_out_samples(m_resampler.get(), frames), planes ? 1 : 256);
        m_resampled.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels));
        m_resampledPlanes.resize(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            m_resampledPlanes[static_cast<std::size_t>(c)] =
                m_resampled.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(room);
        }
        const int produced =
            swr_convert(m_resampler.get(), reinterpret_cast<std::uint8_t**>(m_resampledPlanes.data()), room,
                        reinterpret_cast<const std::uint8_t**>(const_cast<const float**>(planes)), frames);
        if (produced < 0) {
            return RenderError::writing(produced, "Cannot convert the samples of " + m_path);
        }
        if (auto error = encode(m_resampledPlanes.data(), static_cast<std::size_t>(produced), sink)) {
            return error;
        }
        // Draining may take more than one call.
        if (planes || produced == 0) {
            return std::nullopt;
        }
    }
}

std::optional<RenderError> AudioTrackPipeline::encode(const float* const* planes, std::size_t frames,
                                                      const AudioTrackEncoder::PacketSink& sink)
{
    if (m_limiter && frames > 0) {
        const std::size_t ready = m_limiter->process(planes, frames);
        return write(m_limiter->planes(), ready, sink);
    }
    return write(planes, frames, sink);
}

std::optional<RenderError> AudioTrackPipeline::write(const float* const* planes, std::size_t frames,
                                                     const AudioTrackEncoder::PacketSink& sink)
{
    const std::size_t skipped = std::min<std::size_t>(frames, static_cast<std::size_t>(m_delayFrames));
    m_delayFrames -= static_cast<int>(skipped);
    frames -= skipped;
    if (frames == 0) {
        return std::nullopt;
    }
    const AVCodecContext* encoder = m_encoder.context();
    const int channels = encoder->ch_layout.nb_channels;
    const std::size_t bytes = frames * static_cast<std::size_t>(channels) *
                              static_cast<std::size_t>(av_get_bytes_per_sample(encoder->sample_fmt));
    m_quantised.resize(bytes);
    const bool planar = av_sample_fmt_is_planar(encoder->sample_fmt);
    m_quantisedPlanes.assign(planar ? static_cast<std::size_t>(channels) : 1, nullptr);
    for (std::size_t c = 0; c < m_quantisedPlanes.size(); ++c) {
        m_quantisedPlanes[c] = m_quantised.data() + c * (bytes / m_quantisedPlanes.size());
    }
    m_shifted.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        m_shifted[static_cast<std::size_t>(c)] = planes[c] + skipped;
    }
    m_quantiser->process(m_shifted.data(), frames, m_quantisedPlanes.data());
    return m_encoder.write(m_quantisedPlanes.data(), static_cast<int>(frames), sink);
}

std::optional<RenderError> AudioTrackPipeline::finish(const AudioTrackEncoder::PacketSink& sink)
{
    if (auto error = feed(nullptr, sink)) {
        return error;
    }
    if (m_resampler) {
        if (auto error = resample(nullptr, 0, sink)) {
            return error;
        }
    }
    if (m_limiter) {
        // The limiter's held-back frames go to the quantiser as they are.
        const std::size_t rest = m_limiter->flush();
        if (auto error = write(m_limiter->planes(), rest, sink)) {
            return error;
        }
    }
    return m_encoder.finish(sink);
}

RemuxedTrack AudioTrackPipeline::outcome() const
{
    RemuxedTrack track;
    track.stream = m_stream->index;
    track.sourceCodec = avcodec_get_name(m_stream->codecpar->codec_id);
    track.codec = avcodec_get_name(m_codec.encoder->id);
    track.substituted = m_codec.substituted;
    track.sampleRate = m_encoder.context()->sample_rate;
    track.channels = m_encoder.context()->ch_layout.nb_channels;
    track.bitRate = m_codec.bitDepth > 0 ? 0 : m_encoder.context()->bit_rate;
    track.sampleFrames = m_encoder.sampleFrames();
    track.sourceFrames = m_decoder.decodedFrames();
    track.sourceSampleRate = m_decoder.sampleRate();
    track.skippedPackets = m_decoder.skippedPackets();
    track.undecodable = m_decoder.undecodable();
    track.limiterReductionDB = m_limiter ? m_limiter->maxReductionDB() : 0.0;
    track.limiterExcessDB = m_limiter ? m_limiter->excessDB() : 0.0;
    return track;
}
