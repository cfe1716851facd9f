#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// A converter from a source's layout, format and rate to planar float at the output's layout and
// rate, for the render and for a video's audio tracks alike. Returns libav's error code.
int openSampleConverter(SwrContext** converter, const AVChannelLayout& outputLayout, int outputRate,
                        const AVChannelLayout& sourceLayout, AVSampleFormat sourceFormat, int sourceRate);
