#pragma once

#include <cstddef>
#include <vector>

// BS.1770-4's K-weighting on every channel of interleaved float frames: the high shelf, then the
// RLB high-pass, as two double-precision biquads with libebur128's coefficients for any rate. What
// the loudness sum needs of it is the channel-weighted sum of the squared outputs, which add()
// returns. No allocation once constructed.
class KWeightingFilter {
public:
    // `scalar` is the reference; `pairs` runs two channels at a time in one vector register.
    enum class Kernel { scalar, pairs };

    // One weight per interleaved channel (1.0 front, 1.41 surround, 2.0 dual mono); a channel of
    // weight 0 is not filtered at all.
    KWeightingFilter(std::vector<double> weights, double sampleRate, Kernel kernel = Kernel::pairs);

    // Filters `frames` frames and returns the sum over channels of weight × sum of squares.
    double add(const float* interleaved, std::size_t frames);

    std::size_t channelCount() const { return m_channels; }

    struct Biquad {
        double b0, b1, b2, a1, a2; // a0 is 1
    };

private:
    double addScalar(const float* interleaved, std::size_t frames);
    double addPairs(const float* interleaved, std::size_t frames);

    std::size_t m_channels;
    Kernel m_kernel;
    Biquad m_shelf;
    Biquad m_highPass;
    std::vector<std::size_t> m_active; // channels that count, in order
    std::vector<double> m_weights;     // theirs, by position in m_active
    // Four values per active channel, the shelf's two then the high-pass's: one channel after
    // another for `scalar`, two lanes side by side for `pairs`.
    std::vector<double> m_state;
};
