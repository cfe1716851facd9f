#include "remux/TrackCodecRules.h"

#include "render/OutputRate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::int64_t kbit = 1000;
constexpr std::int64_t aacMinimumPerPair = 128 * kbit;
constexpr std::int64_t substituteAacPerPair = 256 * kbit;
constexpr std::int64_t opusPerPair = 160 * kbit;
constexpr std::array<std::int64_t, 10> standardSteps{96, 112, 128, 160, 192, 224, 256, 320, 384, 448};
// Past the table (surround), whole 64 kbit/s steps.
constexpr std::int64_t wideStep = 64 * kbit;

std::int64_t pairsOf(int channels)
{
    return std::max<std::int64_t>(1, (channels + 1) / 2);
}

// The encoder libav uses for `codec`, by name where ours differs from its first choice.
const AVCodec* encoderFor(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_AAC:
        return avcodec_find_encoder_by_name("aac");
    case AV_CODEC_ID_OPUS:
        return avcodec_find_encoder_by_name("libopus");
    case AV_CODEC_ID_MP3:
        return avcodec_find_encoder_by_name("libmp3lame");
    case AV_CODEC_ID_AC3:
        return avcodec_find_encoder_by_name("ac3");
    default:
        return avcodec_find_encoder(codec);
    }
}

// The sample formats our quantiser writes: 16-bit, 24 bits in 32-bit words, or float.
bool takesOurSamples(const AVCodec& encoder)
{
    for (const AVSampleFormat* format = encoder.sample_fmts; format && *format != AV_SAMPLE_FMT_NONE; ++format) {
        switch (*format) {
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The source's rate where the encoder takes it, else its nearest rate not above (the lowest if none is).
int rateFor(const AVCodec& encoder, int sourceRate)
{
    switch (encoder.id) {
    case AV_CODEC_ID_AAC:
        return OutputRate::encodable(RenderCodec::aac, sourceRate);
    case AV_CODEC_ID_OPUS:
        return OutputRate::encodable(RenderCodec::opus, sourceRate);
    case AV_CODEC_ID_MP3:
        return OutputRate::encodable(RenderCodec::mp3, sourceRate);
    default:
        break;
    }
    if (!encoder.supported_samplerates) {
        return sourceRate;
    }
    int best = 0;
    int lowest = 0;
    for (const int* rate = encoder.supported_samplerates; *rate; ++rate) {
        if (*rate == sourceRate) {
            return sourceRate;
        }
        if (*rate < sourceRate) {
            best = std::max(best, *rate);
        }
        lowest = lowest == 0 ? *rate : std::min(lowest, *rate);
    }
    return best > 0 ? best : lowest;
}

TrackCodec substituteFor(const AVCodecParameters& source, int precisionBits, const AVOutputFormat& muxer)
{
    TrackCodec chosen;
    chosen.substituted = true;
    const int channels = source.ch_layout.nb_channels;
    if (std::strcmp(muxer.name, "webm") == 0) {
        chosen.encoder = encoderFor(AV_CODEC_ID_OPUS);
        chosen.bitRate = opusPerPair * pairsOf(channels);
    } else if (std::strcmp(muxer.name, "matroska") == 0) {
        chosen.encoder = encoderFor(AV_CODEC_ID_FLAC);
        chosen.bitDepth = precisionBits <= 16 ? 16 : 24;
    } else {
        chosen.encoder = encoderFor(AV_CODEC_ID_AAC);
        chosen.bitRate = substituteAacPerPair * pairsOf(channels);
    }
    if (chosen.encoder) {
        chosen.sampleRate = rateFor(*chosen.encoder, source.sample_rate);
    }
    return chosen;
}

} // namespace

std::int64_t TrackCodecRules::aacBitRate(std::int64_t sourceBitRate, int channels)
{
    const std::int64_t pairs = pairsOf(channels);
    const std::int64_t wanted = std::max(sourceBitRate, aacMinimumPerPair * pairs);
    for (const std::int64_t step : standardSteps) {
        if (step * kbit >= wanted) {
            return step * kbit;
        }
    }
    return (wanted + wideStep - 1) / wideStep * wideStep;
}

TrackCodec TrackCodecRules::choose(const AVCodecParameters& source, int precisionBits, const AVOutputFormat& muxer)
{
    const AVCodec* encoder = encoderFor(source.codec_id);
    // An experimental encoder (DTS, TrueHD) is not trusted with a user's file.
    // FLAC in MP4 and MOV is still experimental in libavformat.
    const bool quickTime = std::strcmp(muxer.name, "mp4") == 0 || std::strcmp(muxer.name, "mov") == 0;
    const bool usable = encoder && !(encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && takesOurSamples(*encoder) &&
                        avformat_query_codec(&muxer, source.codec_id, FF_COMPLIANCE_NORMAL) == 1 &&
                        !(quickTime && source.codec_id == AV_CODEC_ID_FLAC);
    if (!usable) {
        return substituteFor(source, precisionBits, muxer);
    }
    TrackCodec chosen;
    chosen.encoder = encoder;
    chosen.sampleRate = rateFor(*encoder, source.sample_rate);
    const int channels = source.ch_layout.nb_channels;
    switch (source.codec_id) {
    case AV_CODEC_ID_AAC:
        chosen.bitRate = aacBitRate(source.bit_rate, channels);
        break;
    case AV_CODEC_ID_OPUS:
        chosen.bitRate = source.bit_rate > 0 ? source.bit_rate : opusPerPair * pairsOf(channels);
        break;
    case AV_CODEC_ID_FLAC:
        chosen.bitDepth = precisionBits <= 16 ? 16 : 24;
        break;
    case AV_CODEC_ID_MP3:
        break;
    default: {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(source.codec_id);
        const bool lossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
        if (lossless) {
            // PCM keeps its own width; the quantiser writes 16 bits or 24 in 32-bit words.
            chosen.bitDepth = av_get_bits_per_sample(source.codec_id) <= 16 ? 16 : 24;
        } else {
            // AC-3, E-AC-3 and the rest at the source's rate and bit rate.
            chosen.bitRate = source.bit_rate;
        }
        break;
    }
    }
    return chosen;
}
