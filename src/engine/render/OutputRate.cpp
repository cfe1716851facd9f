#include "render/OutputRate.h"

#include <algorithm>
#include <array>

namespace {

constexpr int mp3FallbackRate = 48000;
constexpr std::array mpegRates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Descending, as the MPEG-4 sampling frequency table lists them.
constexpr std::array aacRates{96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

} // namespace

int OutputRate::encodable(RenderContainer container, int wantedRate)
{
    switch (container) {
    case RenderContainer::mp3:
        return std::find(mpegRates.begin(), mpegRates.end(), wantedRate) != mpegRates.end() ? wantedRate
                                                                                            : mp3FallbackRate;
    case RenderContainer::m4a: {
        const auto notAbove = std::find_if(aacRates.begin(), aacRates.end(), [&](int r) { return r <= wantedRate; });
        return notAbove != aacRates.end() ? *notAbove : aacRates.back();
    }
    case RenderContainer::wav:
    case RenderContainer::aiff:
    case RenderContainer::caf:
        break;
    }
    return wantedRate;
}
