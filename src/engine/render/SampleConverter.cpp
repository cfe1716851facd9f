#include "render/SampleConverter.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

constexpr double soxrPrecisionBits = 28;

} // namespace

int openSampleConverter(SwrContext** converter, const AVChannelLayout& outputLayout, int outputRate,
                        const AVChannelLayout& sourceLayout, AVSampleFormat sourceFormat, int sourceRate)
{
    *converter = nullptr;
    // This libswresample takes the layouts as non-const but only copies them.
    int result =
        swr_alloc_set_opts2(converter, const_cast<AVChannelLayout*>(&outputLayout), AV_SAMPLE_FMT_FLTP, outputRate,
                            const_cast<AVChannelLayout*>(&sourceLayout), sourceFormat, sourceRate, 0, nullptr);
    // libswresample's own filter rolls the top octave off by more than a dB and lets content above the
    // new Nyquist fold back; soxr at 28 bits is flat to 20 kHz and rejects it.
    if (result >= 0 && outputRate != sourceRate) {
        result = av_opt_set(*converter, "resampler", "soxr", 0);
        if (result >= 0) {
            result = av_opt_set_double(*converter, "precision", soxrPrecisionBits, 0);
        }
    }
    if (result >= 0) {
        result = swr_init(*converter);
    }
    return result;
}
