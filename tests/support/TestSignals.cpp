#include "TestSignals.h"

#include "loudness/meter/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace TestSignals {

void scale(Audio& audio, double decibels)
{
    const auto gain = float(std::pow(10.0, decibels / 20.0));
    for (float& x : audio.samples)
        x *= gain;
}

// Band-limited noise in syllables at about 4 Hz, phrases with pauses, and a short plosive every
// 0.7 s whose height sets the peak-to-loudness ratio.
Audio speech(std::size_t channels, int rate, double seconds, double plr)
{
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const auto frames = std::size_t(seconds * rate);
    std::vector<double> voice(frames), plosives(frames);
    double low = 0, band = 0, syllable = 0, level = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        // Two one-pole filters give a voice-like band of roughly 150 Hz to 3 kHz.
        const double white = gauss(random);
        low += (white - low) * 0.35;
        band += (low - band) * 0.02;
        if (n % 16 == 0) { // the envelopes are slow
            syllable = 0.5 * (1 + std::sin(2 * std::numbers::pi * 4 * t));
            const double phrase = std::sin(2 * std::numbers::pi * 0.23 * t + 1) > -0.3 ? 1.0 : 0.05;
            level = phrase * (0.75 + 0.25 * std::sin(2 * std::numbers::pi * 0.07 * t));
        }
        voice[n] = (low - band) * syllable * level;
        // Plosives rise and fall with the speaker's level.
        const double since = std::fmod(t, 0.7);
        plosives[n] =
            since < 0.004 ? level * std::exp(-since * 900) * std::sin(2 * std::numbers::pi * 900 * since) : 0.0;
    }
    auto build = [&](double plosiveGain) {
        Audio audio{channels, rate, std::vector<float>(frames * channels)};
        for (std::size_t n = 0; n < frames; ++n)
            for (std::size_t c = 0; c < channels; ++c)
                audio.samples[n * channels + c] = float(voice[n] * (c == 0 ? 1.0 : 0.8) + plosiveGain * plosives[n]);
        return audio;
    };
    // Plosives carry almost none of the loudness: set their height once, then correct it once.
    double gain = 0;
    for (int pass = 0; pass < 3; ++pass) {
        Audio audio = build(gain);
        LoudnessMeter meter(std::vector<MeterChannel>(channels, MeterChannel::front), rate);
        meter.addFrames(audio.samples.data(), audio.frames());
        const MeterReading r = meter.reading();
        const double wanted = std::pow(10.0, (r.integrated + plr) / 20.0);
        gain = pass == 0 ? wanted : gain * wanted / std::pow(10.0, r.truePeak / 20.0);
    }
    return build(gain);
}

// Kick and snare at 120 bpm: decaying tone and decaying noise bursts.
Audio drums(std::size_t channels, int rate, double seconds)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const auto frames = std::size_t(seconds * rate);
    Audio audio{channels, rate, std::vector<float>(frames * channels)};
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        const double beat = std::fmod(t, 0.5);
        const double kick =
            std::exp(-beat * 18) * std::sin(2 * std::numbers::pi * (55 + 90 * std::exp(-beat * 30)) * beat);
        const double offbeat = std::fmod(t + 0.25, 1.0);
        const double snare = offbeat < 0.5 ? std::exp(-offbeat * 25) * noise(random) : 0.0;
        const double hat = std::exp(-std::fmod(t, 0.125) * 80) * noise(random) * 0.2;
        for (std::size_t c = 0; c < channels; ++c)
            audio.samples[n * channels + c] = float(0.6 * kick + 0.5 * snare + (c == 0 ? hat : -hat));
    }
    return audio;
}

Audio sine(std::size_t channels, int rate, double seconds, double frequency, double phase)
{
    const auto frames = std::size_t(seconds * rate);
    Audio audio{channels, rate, std::vector<float>(frames * channels)};
    for (std::size_t n = 0; n < frames; ++n)
        for (std::size_t c = 0; c < channels; ++c)
            audio.samples[n * channels + c] =
                float(std::sin(2 * std::numbers::pi * frequency * double(n) / rate + phase + 0.3 * double(c)));
    return audio;
}

namespace {

// Both ends fade over 5 ms: a wave cut off at full level rings in every reconstruction filter by
// that filter's own shape.
void fadeEnds(Audio& audio)
{
    const auto fade = std::min(audio.frames() / 2, std::size_t(0.005 * audio.rate));
    for (std::size_t n = 0; n < fade; ++n) {
        const auto ramp = float(double(n) / double(fade));
        for (std::size_t c = 0; c < audio.channels; ++c) {
            audio.samples[n * audio.channels + c] *= ramp;
            audio.samples[(audio.frames() - 1 - n) * audio.channels + c] *= ramp;
        }
    }
}

// Everything from 0.45 fs up taken out (a 255-tap Kaiser-windowed sinc, over 70 dB down there),
// as a master's own band limit does: where a true-peak filter promises to be flat.
void bandLimit(Audio& audio)
{
    constexpr int half = 127;
    constexpr double cutoff = 0.435; // of the rate: the transition ends by 0.45
    constexpr double beta = 7.0;
    auto i0 = [](double x) {
        double sum = 1, term = 1;
        for (int k = 1; k < 100; ++k) {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    std::vector<double> taps(2 * half + 1);
    for (int k = -half; k <= half; ++k) {
        const double x = 2 * std::numbers::pi * cutoff * k;
        const double sinc = k == 0 ? 2 * cutoff : std::sin(x) / (std::numbers::pi * k);
        const double r = double(k) / half;
        taps[std::size_t(k + half)] = sinc * i0(beta * std::sqrt(1 - r * r)) / i0(beta);
    }
    const std::size_t frames = audio.frames();
    std::vector<float> out(audio.samples.size());
    for (std::size_t c = 0; c < audio.channels; ++c)
        for (std::size_t n = 0; n < frames; ++n) {
            double sum = 0;
            for (int k = -half; k <= half; ++k) {
                const auto at = std::ptrdiff_t(n) - k;
                if (at >= 0 && at < std::ptrdiff_t(frames))
                    sum += taps[std::size_t(k + half)] * audio.samples[std::size_t(at) * audio.channels + c];
            }
            out[n * audio.channels + c] = float(sum);
        }
    audio.samples = std::move(out);
}

// White noise tilted up by 6 dB an octave, with a short burst of it at full height: most of its
// energy lies in the top octave, where a flat interpolation matters most.
Audio brightNoise(std::size_t channels, int rate, double seconds)
{
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 0.2);
    const auto frames = std::size_t(seconds * rate);
    Audio audio{channels, rate, std::vector<float>(frames * channels)};
    for (std::size_t c = 0; c < channels; ++c) {
        double previous = 0;
        for (std::size_t n = 0; n < frames; ++n) {
            const double white = gauss(random);
            audio.samples[n * channels + c] = float(white - previous);
            previous = white;
        }
    }
    fadeEnds(audio);
    bandLimit(audio);
    return audio;
}

} // namespace

Audio material(const QByteArray& kind, std::size_t channels, int rate)
{
    if (kind == "0.45 fs") {
        Audio audio = sine(channels, rate, 0.3, 0.45 * rate, 0.7);
        fadeEnds(audio);
        return audio;
    }
    if (kind == "bright noise")
        return brightNoise(channels, rate, 0.3);
    if (kind == "band-limited drums") {
        Audio audio = drums(channels, rate, 0.6);
        bandLimit(audio);
        return audio;
    }
    if (kind == "clipped drums") {
        // Hit 6 dB into a hard clip, then band-limited again on the way out: flat tops whose edges
        // ring past full scale between samples.
        Audio audio = drums(channels, rate, 0.6);
        bandLimit(audio);
        for (float& x : audio.samples)
            x = std::clamp(x * 2.0f, -1.0f, 1.0f);
        bandLimit(audio);
        return audio;
    }
    if (kind == "tone")
        return sine(channels, rate, 2, 997, 0);
    if (kind == "speech 18")
        return speech(channels, rate, 20, 18);
    if (kind == "speech 22")
        return speech(channels, rate, 20, 22);
    if (kind == "drums")
        return drums(channels, rate, 4);
    // fs/4 at 45 degrees: every sample at 0.707 of a crest that falls between two samples. Its
    // ends fade over 5 ms: a sine cut off at full level rings in every reconstruction filter by that
    // filter's own shape, which would make the row about ffmpeg's resampler instead.
    Audio audio = sine(1, rate, 2, rate / 4.0, std::numbers::pi / 4);
    const auto fade = std::size_t(0.005 * rate);
    for (std::size_t n = 0; n < fade; ++n) {
        const auto ramp = float(double(n) / double(fade));
        audio.samples[n] *= ramp;
        audio.samples[audio.frames() - 1 - n] *= ramp;
    }
    if (channels == 1)
        return audio;
    Audio both{channels, rate, std::vector<float>(audio.samples.size() * channels)};
    for (std::size_t n = 0; n < audio.frames(); ++n)
        for (std::size_t c = 0; c < channels; ++c)
            both.samples[n * channels + c] = audio.samples[n] * (c == 0 ? 1.0f : 0.5f);
    return both;
}

} // namespace TestSignals
