#include "loudness/meter/LoudnessCurve.h"

#include "loudness/meter/ByteCoding.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint8_t formatVersion = 1;

bool isLoudness(double value)
{
    return !std::isnan(value) && value != std::numeric_limits<double>::infinity();
}

} // namespace

void LoudnessCurve::append(float shortTermLUFS)
{
    std::size_t bucket = seconds / secondsPerBucket;
    if (bucket == maxBuckets) {
        const std::size_t merged = (minShortTerm.size() + 1) / 2;
        for (std::size_t k = 0; k < merged; ++k) {
            const std::size_t second = std::min(2 * k + 1, minShortTerm.size() - 1);
            minShortTerm[k] = std::min(minShortTerm[2 * k], minShortTerm[second]);
            maxShortTerm[k] = std::max(maxShortTerm[2 * k], maxShortTerm[second]);
        }
        minShortTerm.resize(merged);
        maxShortTerm.resize(merged);
        secondsPerBucket *= 2;
        bucket = seconds / secondsPerBucket;
    }
    if (bucket == minShortTerm.size()) {
        // Both vectors grow to maxBuckets and stay there.
        if (minShortTerm.capacity() < maxBuckets) {
            minShortTerm.reserve(maxBuckets);
            maxShortTerm.reserve(maxBuckets);
        }
        minShortTerm.push_back(shortTermLUFS);
        maxShortTerm.push_back(shortTermLUFS);
    } else {
        minShortTerm[bucket] = std::min(minShortTerm[bucket], shortTermLUFS);
        maxShortTerm[bucket] = std::max(maxShortTerm[bucket], shortTermLUFS);
    }
    ++seconds;
}

std::vector<std::uint8_t> LoudnessCurve::toBytes() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(37 + 8 * minShortTerm.size());
    ByteCoding::put(bytes, formatVersion);
    ByteCoding::put(bytes, secondsPerBucket);
    ByteCoding::put(bytes, seconds);
    ByteCoding::put(bytes, momentaryMax);
    ByteCoding::put(bytes, rangeLow);
    ByteCoding::put(bytes, rangeHigh);
    ByteCoding::put(bytes, std::uint32_t(minShortTerm.size()));
    for (float value : minShortTerm)
        ByteCoding::put(bytes, value);
    for (float value : maxShortTerm)
        ByteCoding::put(bytes, value);
    return bytes;
}

std::optional<LoudnessCurve> LoudnessCurve::fromBytes(std::span<const std::uint8_t> bytes)
{
    ByteCoding::Reader reader(bytes);
    LoudnessCurve curve;
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    if (!reader.get(version) || version != formatVersion || !reader.get(curve.secondsPerBucket) ||
        !reader.get(curve.seconds) || !reader.get(curve.momentaryMax) || !reader.get(curve.rangeLow) ||
        !reader.get(curve.rangeHigh) || !reader.get(count))
        return std::nullopt;
    const bool consistent =
        curve.secondsPerBucket > 0 && count <= maxBuckets &&
        count == (std::uint64_t(curve.seconds) + curve.secondsPerBucket - 1) / curve.secondsPerBucket;
    if (!consistent || !isLoudness(curve.momentaryMax) || !isLoudness(curve.rangeLow) || !isLoudness(curve.rangeHigh))
        return std::nullopt;
    curve.minShortTerm.resize(count);
    curve.maxShortTerm.resize(count);
    for (float& value : curve.minShortTerm)
        if (!reader.get(value) || !isLoudness(value))
            return std::nullopt;
    for (float& value : curve.maxShortTerm)
        if (!reader.get(value) || !isLoudness(value))
            return std::nullopt;
    if (!reader.atEnd())
        return std::nullopt;
    return curve;
}
