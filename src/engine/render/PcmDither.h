#pragma once

#include <cstddef>
#include <cstdint>

// The gain and sample-format stage: applies the gain in float and writes the encoder's format,
// quantising to 16 or 24 bits with TPDF dither when asked. Plain C++ over float planes.
class PcmDither {
public:
    enum class Output {
        int16,              // interleaved 16-bit
        int24,              // interleaved 32-bit words holding 24 significant bits (what pcm_s24 encoders take)
        float32,            // planar float, gain only (the lossy encoders)
        float32Interleaved, // interleaved float, gain only (libopus)
    };

    // The seed makes the dither noise, and so every render, repeatable.
    PcmDither(Output output, int channels, double gainDB, bool dither, std::uint64_t seed = 0x5d6a9c3b1e2f4781ULL);

    // `input` holds one plane of `frames` floats per channel; `output` is one interleaved buffer
    // for the integer and interleaved outputs, one plane per channel for float32.
    void process(const float* const* input, std::size_t frames, std::uint8_t* const* output);

    bool dithers() const { return m_dither; }

private:
    float nextTriangular();
    template <typename Sample>
    void quantiseAs(const float* const* input, std::size_t frames, float scale, float low, float high, int shift,
                    Sample* out);
    template <bool Dither, typename Sample>
    void quantise(const float* const* input, std::size_t frames, float scale, float low, float high, int shift,
                  Sample* out);

    Output m_output;
    int m_channels;
    float m_gain;
    bool m_dither;
    std::uint64_t m_state;
};
