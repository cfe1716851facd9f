/*
 * Maps the channels of a layout to meter classes, in the layout's own order. forLayout() resolves
 * unnamed layouts to a default one, then weightOf() tests the channel's bit against the LFE and
 * surround masks.
 */
#include "ChannelWeights.h"

namespace {

constexpr uint64_t lfeMask = AV_CH_LOW_FREQUENCY | AV_CH_LOW_FREQUENCY_2;
// ffmpeg's ebur128 filter counts the top back channels as surround too.
constexpr uint64_t surroundMask = AV_CH_BACK_LEFT | AV_CH_BACK_CENTER | AV_CH_BACK_RIGHT | AV_CH_TOP_BACK_LEFT |
                                  AV_CH_TOP_BACK_CENTER | AV_CH_TOP_BACK_RIGHT | AV_CH_SIDE_LEFT | AV_CH_SIDE_RIGHT |
                                  AV_CH_SURROUND_DIRECT_LEFT | AV_CH_SURROUND_DIRECT_RIGHT;

MeterChannel weightOf(AVChannel channel)
{
    // Ids outside 0 to 63 have no bit in a 64-bit mask, and shifting by them would be undefined.
    if (channel < 0 || channel >= 64) {
        return MeterChannel::front;
    }
    const uint64_t bit = 1ULL << channel;
    if (bit & lfeMask) {
        return MeterChannel::excluded;
    }
    if (bit & surroundMask) {
        return MeterChannel::surround;
    }
    return MeterChannel::front;
}

} // namespace

namespace ChannelWeights {

std::vector<MeterChannel> forLayout(const AVChannelLayout& layout)
{
    const int count = layout.nb_channels;
    std::vector<MeterChannel> channels(static_cast<size_t>(count > 0 ? count : 0), MeterChannel::front);
    // A single channel stays front, whatever its name; a count of zero or less gives an empty
    // list.
    if (count <= 1) {
        return channels;
    }
    AVChannelLayout named{};
    // The copy may allocate for custom layouts, hence the uninit below. If it fails, all channels
    // stay front.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&named, count);
    } else if (av_channel_layout_copy(&named, &layout) < 0) {
        return channels;
    }
    for (int i = 0; i < count; ++i) {
        channels[static_cast<size_t>(i)] =
            weightOf(av_channel_layout_channel_from_index(&named, static_cast<unsigned>(i)));
    }
    av_channel_layout_uninit(&named);
    return channels;
}

} // namespace ChannelWeights
