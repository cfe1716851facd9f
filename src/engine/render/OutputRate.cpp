/*
 * Picks the codec for a container, then settles the sample rate to encode at. Both encodable()
 * overloads end in the codec switch, so a container query and a codec query agree once the
 * container is resolved to a codec.
 */
#include "render/OutputRate.h"

#include <algorithm>
#include <array>

namespace {

constexpr int mp3FallbackRate = 48000;
// libopus encodes at 8, 12, 16, 24 or 48 kHz; full band needs 48.
constexpr int opusRate = 48000;
constexpr std::array mpegRates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Descending, as the MPEG-4 sampling frequency table lists them.
constexpr std::array aacRates{96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

} // namespace

RenderCodec renderCodecOf(RenderContainer container, bool losslessSource)
{
    switch (container) {
    case RenderContainer::mp3:
        return RenderCodec::mp3;
    case RenderContainer::m4a:
        return RenderCodec::aac;
    case RenderContainer::flac:
        return RenderCodec::flac;
    case RenderContainer::opus:
        return RenderCodec::opus;
    case RenderContainer::mka:
        return losslessSource ? RenderCodec::flac : RenderCodec::opus;
    case RenderContainer::wav:
    case RenderContainer::aiff:
    case RenderContainer::caf:
        break;
    }
    // Reached by the containers that break out above; with no default label, the compiler can warn
    // when a new container is left out of the switch.
    return RenderCodec::pcm;
}

int OutputRate::encodable(RenderContainer container, int wantedRate)
{
    return encodable(renderCodecOf(container, true), wantedRate);
}

int OutputRate::encodable(RenderCodec codec, int wantedRate)
{
    switch (codec) {
    case RenderCodec::mp3:
        return std::find(mpegRates.begin(), mpegRates.end(), wantedRate) != mpegRates.end() ? wantedRate
                                                                                            : mp3FallbackRate;
    case RenderCodec::aac: {
        // The table must stay in descending order, so that the first hit is the highest rate that
        // fits: 50000 gives 48000 and 192000 gives 96000. At 5000 nothing matches and back() gives
        // 7350.
        const auto notAbove = std::find_if(aacRates.begin(), aacRates.end(), [&](int r) { return r <= wantedRate; });
        return notAbove != aacRates.end() ? *notAbove : aacRates.back();
    }
    case RenderCodec::opus:
        return opusRate;
    case RenderCodec::pcm:
    case RenderCodec::flac:
        break;
    }
    return wantedRate;
}
