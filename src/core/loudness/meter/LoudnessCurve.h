#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// A file's loudness over time, bounded whatever its length: the short-term (3 s) loudness taken
// once a second, gathered into at most maxBuckets buckets of the lowest and highest value each.
// A bucket starts out one second wide; when a new second would make one bucket too many,
// neighbours merge pairwise and every bucket covers twice as long. Bucket k holds the values
// taken at the ends of seconds k * secondsPerBucket + 1 up to (k + 1) * secondsPerBucket, each
// over the 3 s before that moment (time before the file counts as silence). At most 8 KB.
struct LoudnessCurve {
    static constexpr std::size_t maxBuckets = 1024;
    static constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

    std::uint32_t secondsPerBucket = 1;
    std::uint32_t seconds = 0;           // values taken
    std::vector<float> minShortTerm;     // LUFS per bucket; -inf where the window was silent
    std::vector<float> maxShortTerm;     // LUFS per bucket
    double momentaryMax = minusInfinity; // LUFS: the loudest 400 ms block
    double rangeLow = minusInfinity;     // LUFS: the loudness range band (10th and 95th percentile
    double rangeHigh = minusInfinity;    // of the gated short-term values); -inf below 3 s

    // Takes the next second's short-term value.
    void append(float shortTermLUFS);

    // Heap and object together.
    std::size_t byteSize() const
    {
        return sizeof(*this) + (minShortTerm.capacity() + maxShortTerm.capacity()) * sizeof(float);
    }

    // Version, the fields in order, the bucket count, then all minima and all maxima; little-endian.
    std::vector<std::uint8_t> toBytes() const;
    // Absent when the bytes are not such a curve.
    static std::optional<LoudnessCurve> fromBytes(std::span<const std::uint8_t> bytes);

    bool operator==(const LoudnessCurve&) const = default;
};
