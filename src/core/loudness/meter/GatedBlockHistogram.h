#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The blocks of one measurement that pass the absolute gate (-70 LUFS), binned by loudness in
// 0.1 LU steps, each bin with its block count and the exact sum of its blocks' energies (the
// channel-weighted mean square that BS.1770-4 gates on). From it the gated loudness of one file,
// or of several together, follows exactly but for the one bin the relative gate falls in, which
// is split by where the gate lies in it (exactly when that bin holds one block). At most 800 bins: 12.8 KB in
// memory, 11.2 KB as bytes.
class GatedBlockHistogram {
public:
    struct Bin {
        std::uint16_t index = 0; // covers lowestLoudness + index * binWidth up to one binWidth more
        std::uint32_t blocks = 0;
        double energy = 0;

        bool operator==(const Bin&) const = default;
    };

    static constexpr double lowestLoudness = -70.0; // LUFS
    static constexpr double binWidth = 0.1;         // LU
    // Up to +10 LUFS; louder blocks count in the top bin, their energy still exact.
    static constexpr std::size_t binCount = 800;

    // Adds one block by its energy; blocks under the absolute gate are left out.
    void add(double energy);

    // Non-empty bins, by rising loudness.
    const std::vector<Bin>& bins() const { return m_bins; }
    std::uint64_t blockCount() const;
    // Heap and object together.
    std::size_t byteSize() const { return sizeof(*this) + m_bins.capacity() * sizeof(Bin); }

    // BS.1770-4 integrated loudness (relative gate -10 LU) in LUFS; -inf when no block passes.
    double integrated() const;
    // The loudness range band of a histogram of short-term (3 s) values, as EBU Tech 3342
    // defines it: the 10th and 95th percentiles (nearest rank) of the values above a -20 LU relative
    // gate, in LUFS, each within 0.1 LU; both -inf when no value passes.
    struct Band {
        double low;
        double high;
    };
    Band rangeBand() const;

    // Version, bin count, then per bin: index (2 bytes), count (4), energy (8), little-endian.
    std::vector<std::uint8_t> toBytes() const;
    // Absent when the bytes are not such a histogram.
    static std::optional<GatedBlockHistogram> fromBytes(std::span<const std::uint8_t> bytes);

    bool operator==(const GatedBlockHistogram&) const = default;

private:
    std::vector<Bin> m_bins;
};

// The integrated loudness of several measurements as one (an album): BS.1770-4 gating over the
// blocks of all of them together, as libebur128's ebur128_loudness_global_multiple gates; -inf
// when no block passes.
double albumIntegratedLoudness(std::span<const GatedBlockHistogram> tracks);
