#pragma once

#include "loudness/meter/LoudnessMeter.h"

#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace ChannelWeights {
// How each channel of `layout` counts in the loudness sum, the way ffmpeg's ebur128 filter and
// libebur128 weigh them: side and back channels 1.41, LFE left out, everything else 1.0. A layout
// without named channels is read as the default layout for its channel count.
std::vector<MeterChannel> forLayout(const AVChannelLayout& layout);
} // namespace ChannelWeights
