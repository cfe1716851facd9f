// Meter throughput on stereo 48 kHz noise, one core: ours against libebur128 measuring true peak itself;
// then per rate the meter before its own K-weighting and gating against the meter now.
#include "loudness/meter/LoudnessMeter.h"
#include "loudness/meter/TruePeakLimiter.h"
#include "loudness/meter/TruePeakOversampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ebur128.h>
#include <functional>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

// One frame is one sample per channel, so a buffer of n frames holds 2n floats. The counts passed
// to the meters are frames, while vector sizes are samples.
constexpr std::size_t rate = 48000;
constexpr std::size_t channels = 2;
constexpr std::size_t piece = 4096; // frames per call, about what a decoder hands over

// Best of three runs, in seconds.
double timed(const std::function<void()>& run)
{
    // A start larger than any real run, so the first of the three times replaces it.
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Hands interleaved audio to add in calls of at most piece frames, as a decoder would. The pointer
// moves by samples and the count is in frames: 10000 frames go out as 4096, 4096 and 1808. Empty
// audio makes no call.
template <typename Add> void feed(const std::vector<float>& audio, Add add)
{
    const std::size_t frames = audio.size() / channels;
    for (std::size_t at = 0; at < frames; at += piece)
        add(audio.data() + at * channels, std::min(piece, frames - at));
}

// One whole libebur128 measurement, from setting up the state to reading the results, so that
// set-up and the final gating count in the time. The mode decides what the library gathers while
// frames are added.
void libebur128Run(const std::vector<float>& audio, int mode)
{
    ebur128_state* state = ebur128_init(channels, rate, mode);
    feed(audio, [&](const float* frames, std::size_t count) { ebur128_add_frames_float(state, frames, count); });
    double value = 0;
    ebur128_loudness_global(state, &value);
    ebur128_loudness_range(state, &value);
    if (mode & EBUR128_MODE_TRUE_PEAK)
        for (unsigned c = 0; c < channels; ++c)
            ebur128_true_peak(state, c, &value);
    ebur128_destroy(&state);
}

void oursRun(const std::vector<float>& audio)
{
    LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, rate);
    feed(audio, [&](const float* frames, std::size_t count) { meter.addFrames(frames, count); });
    // The volatile store keeps the reading in use, so the optimizer cannot drop the work being
    // timed.
    volatile double sink = meter.reading().integrated;
    (void)sink;
}

const char* nameOf(TruePeakKernel kernel)
{
    switch (kernel) {
    case TruePeakKernel::scalar:
        return "scalar";
    case TruePeakKernel::sse2:
        return "sse2";
    case TruePeakKernel::avx2:
        return "avx2+fma";
    }
    // Reached only by a value outside the three kernels; it also gives the function a return on
    // every path.
    return "?";
}

// The meter as it was before its own K-weighting and gating, for the side-by-side figures:
// libebur128 in I and S modes gating every block itself, its last 100 ms read on every step, and
// the same true peak.
void libraryMeterRun(const std::vector<float>& audio, std::size_t sampleRate)
{
    ebur128_state* state = ebur128_init(channels, sampleRate, EBUR128_MODE_I | EBUR128_MODE_S);
    TruePeakOversampler truePeak(channels, double(sampleRate));
    const std::size_t step = (sampleRate + 5) / 10;
    std::size_t done = 0;
    double value = 0;
    feed(audio, [&](const float* frames, std::size_t count) {
        truePeak.addFrames(frames, count);
        while (count > 0) {
            const std::size_t part = std::min(count, step - done % step);
            ebur128_add_frames_float(state, frames, part);
            done += part;
            frames += part * channels;
            count -= part;
            if (done % step == 0)
                ebur128_loudness_window(state, 100, &value);
        }
    });
    ebur128_loudness_global(state, &value);
    volatile double sink = value + truePeak.peak();
    (void)sink;
    ebur128_destroy(&state);
}

std::vector<float> noiseAt(double seconds, std::size_t sampleRate)
{
    std::vector<float> audio(std::size_t(seconds * double(sampleRate)) * channels);
    std::mt19937 random(2);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (float& x : audio)
        x = noise(random);
    return audio;
}

// Per rate: the meter before and now on the same noise, and how much of now is the true peak.
void byRate(double seconds)
{
    std::printf("\n| %.0f min stereo noise | meter before s | meter now s | now / before | true peak alone s | "
                "true peak share |\n|---|---|---|---|---|---|\n",
                seconds / 60);
    for (std::size_t sampleRate : {44100, 48000, 96000}) {
        const std::vector<float> audio = noiseAt(seconds, sampleRate);
        const double before = timed([&] { libraryMeterRun(audio, sampleRate); });
        const double now = timed([&] {
            LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, double(sampleRate));
            feed(audio, [&](const float* frames, std::size_t count) { meter.addFrames(frames, count); });
            volatile double sink = meter.reading().integrated;
            (void)sink;
        });
        const double peak = timed([&] {
            TruePeakOversampler oversampler(channels, double(sampleRate));
            feed(audio, [&](const float* frames, std::size_t count) { oversampler.addFrames(frames, count); });
        });
        std::printf("| %.1f kHz | %.3f | %.3f | %.2f× | %.3f | %.0f %% |\n", double(sampleRate) / 1000, before, now,
                    now / before, peak, 100 * peak / now);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 5.0;
    const double seconds = minutes * 60;
    std::vector<float> audio(std::size_t(seconds * rate) * channels);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (float& x : audio)
        x = noise(random);
    std::printf("meter on %.1f min of stereo 48 kHz noise, %zu frames per call, best of 3, one core\n\n", minutes,
                piece);

    const double ours = timed([&] { oursRun(audio); });
    const double theirs =
        timed([&] { libebur128Run(audio, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK); });
    const double gatingOnly = timed([&] { libebur128Run(audio, EBUR128_MODE_I | EBUR128_MODE_LRA); });
    std::printf("%-44s %10s %8s\n", "", "x realtime", "vs lib");
    std::printf("%-44s %10.0f %8.2f\n", "ours (K-weighting, gating, range, true peak)", seconds / ours, theirs / ours);
    std::printf("%-44s %10.0f %8.2f\n", "libebur128 I+LRA+TRUE_PEAK", seconds / theirs, 1.0);
    std::printf("%-44s %10.0f %8.2f\n", "  of which libebur128 I+LRA alone", seconds / gatingOnly, theirs / gatingOnly);
    for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2}) {
        if (!truePeakKernelSupported(kernel))
            continue;
        const double t = timed([&] {
            TruePeakOversampler oversampler(channels, rate, kernel);
            feed(audio, [&](const float* frames, std::size_t count) { oversampler.addFrames(frames, count); });
        });
        char label[64];
        std::snprintf(label, sizeof label, "  our true peak alone, %s%s", nameOf(kernel),
                      kernel == bestTruePeakKernel() ? " (chosen)" : "");
        std::printf("%-44s %10.0f %8.2f\n", label, seconds / t, theirs / t);
    }

    // The limiter on the same noise with its ceiling 4 dB under the noise's peak: it works all
    // the time here, so this is its worst case.
    TruePeakOversampler peakOfNoise(channels, rate);
    feed(audio, [&](const float* frames, std::size_t count) { peakOfNoise.addFrames(frames, count); });
    const double ceiling = 20 * std::log10(peakOfNoise.peak()) - 4;
    std::printf("\n%-44s %10s\n", "true-peak limiter, 4 dB under the peak", "x realtime");
    std::vector<float> limited(audio.size());
    for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2}) {
        if (!truePeakKernelSupported(kernel))
            continue;
        double reduction = 0;
        const double t = timed([&] {
            TruePeakLimiter limiter(channels, rate, ceiling, kernel);
            std::size_t written = 0;
            feed(audio, [&](const float* frames, std::size_t count) {
                written += limiter.process(frames, limited.data() + written * channels, count);
            });
            limiter.flush(limited.data() + written * channels);
            reduction = limiter.maxReductionDB();
        });
        char label[64];
        std::snprintf(label, sizeof label, "  %s%s, max reduction %.1f dB", nameOf(kernel),
                      kernel == bestTruePeakKernel() ? " (chosen)" : "", reduction);
        std::printf("%-44s %10.0f\n", label, seconds / t);
    }

    // The exact gating keeps every gated 400 ms block (the range is binned): what grows with the
    // length is the heap added past the first minute, after the fixed buffers.
    const std::size_t start = mallinfo2().uordblks;
    LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, rate);
    const std::size_t firstMinute = std::min(audio.size() / channels, 60 * rate);
    meter.addFrames(audio.data(), firstMinute);
    const std::size_t fixed = mallinfo2().uordblks;
    meter.addFrames(audio.data() + firstMinute * channels, audio.size() / channels - firstMinute);
    const std::size_t end = mallinfo2().uordblks;
    const double grownSeconds = double(audio.size() / channels - firstMinute) / rate;
    const double perSecond = grownSeconds > 0 ? double(end - fixed) / grownSeconds : 0;
    std::printf(
        "\nmeter heap: %.0f KiB after the first minute; then %.1f bytes per 100 ms of audio, %.1f MiB per hour\n",
        double(fixed - start) / 1024, perSecond / 10, perSecond * 3600 / (1024 * 1024));
    byRate(seconds);
    return 0;
}
