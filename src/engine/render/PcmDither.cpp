/*
 * Turns planar float samples into the chosen output format, applying one fixed gain on the way.
 * process() picks the scale, limits and shift, and the integer formats go through quantiseAs() to
 * a quantise() loop with or without noise. The noise generator's state carries over between calls,
 * so the block sizes a stream is split into don't change the result.
 */
#include "render/PcmDither.h"

#include <algorithm>
#include <cmath>

// The gain in dB becomes a linear factor: 0 gives 1.0 and -6 about 0.501. A zero seed is replaced
// because xorshift maps zero to zero, which would leave every dither value at 0.
PcmDither::PcmDither(Output output, int channels, double gainDB, bool dither, std::uint64_t seed)
    : m_output(output)
    , m_channels(channels)
    , m_gain(static_cast<float>(std::pow(10.0, gainDB / 20.0)))
    , m_dither(dither && output != Output::float32 && output != Output::float32Interleaved)
    , m_state(seed ? seed : 1)
{
}

// Two uniform values from one xorshift64* step; their difference spans ±1 LSB.
float PcmDither::nextTriangular()
{
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const std::uint64_t bits = m_state * 0x2545F4914F6CDD1DULL;
    // This is 2^-24: each 24-bit slice of the product fits a float exactly and scales to a value
    // from 0 to just under 1.
    constexpr float unit = 1.0f / 16777216.0f;
    const float a = static_cast<float>(bits >> 40) * unit;
    const float b = static_cast<float>((bits >> 16) & 0xFFFFFF) * unit;
    return a - b;
}

template <bool Dither, typename Sample>
void PcmDither::quantise(const float* const* input, std::size_t frames, float scale, float low, float high, int shift,
                         Sample* out)
{
    const float factor = m_gain * scale;
    const std::int32_t step = std::int32_t{1} << shift;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < m_channels; ++c) {
            float value = input[c][i] * factor;
            if constexpr (Dither) {
                value += nextTriangular();
            }
            // Clamped before rounding, so the conversion stays one instruction.
            const auto level = static_cast<std::int32_t>(std::lrint(std::clamp(value, low, high)));
            *out++ = static_cast<Sample>(level * step);
        }
    }
}

// The loop without dither has no state between samples, so the compiler can vectorise it.
template <typename Sample>
void PcmDither::quantiseAs(const float* const* input, std::size_t frames, float scale, float low, float high, int shift,
                           Sample* out)
{
    if (m_dither) {
        quantise<true>(input, frames, scale, low, high, shift, out);
    } else {
        quantise<false>(input, frames, scale, low, high, shift, out);
    }
}

void PcmDither::process(const float* const* input, std::size_t frames, std::uint8_t* const* output)
{
    switch (m_output) {
    case Output::int16:
        quantiseAs(input, frames, 32768.0f, -32768.0f, 32767.0f, 0, reinterpret_cast<std::int16_t*>(output[0]));
        break;
    case Output::int24:
        // The 24-bit level sits in the top of a 32-bit word: an input of 1.0 at unity gain clamps
        // to 8388607, and times 256 that is 2147483392, which still fits.
        quantiseAs(input, frames, 8388608.0f, -8388608.0f, 8388607.0f, 8, reinterpret_cast<std::int32_t*>(output[0]));
        break;
    // Float output is not clamped, so peaks above 1.0 pass through.
    case Output::float32:
        for (int c = 0; c < m_channels; ++c) {
            float* out = reinterpret_cast<float*>(output[c]);
            for (std::size_t i = 0; i < frames; ++i) {
                out[i] = input[c][i] * m_gain;
            }
        }
        break;
    case Output::float32Interleaved: {
        float* out = reinterpret_cast<float*>(output[0]);
        for (std::size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < m_channels; ++c) {
                *out++ = input[c][i] * m_gain;
            }
        }
        break;
    }
    }
}
