#include "loudness/meter/GatedBlockHistogram.h"

#include "loudness/meter/ByteCoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint8_t formatVersion = 1;
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

double loudnessOf(double energy)
{
    return energy > 0 ? 10.0 * std::log10(energy) - 0.691 : minusInfinity;
}

double lowerEdge(std::size_t index)
{
    return GatedBlockHistogram::lowestLoudness + double(index) * GatedBlockHistogram::binWidth;
}

// All bins of one or more histograms, summed.
struct Dense {
    std::array<double, GatedBlockHistogram::binCount> blocks{};
    std::array<double, GatedBlockHistogram::binCount> energy{};
    double totalBlocks = 0;
    double totalEnergy = 0;

    void add(const GatedBlockHistogram& histogram)
    {
        for (const GatedBlockHistogram::Bin& bin : histogram.bins()) {
            blocks[bin.index] += bin.blocks;
            energy[bin.index] += bin.energy;
            totalBlocks += bin.blocks;
            totalEnergy += bin.energy;
        }
    }

    // The share of bin `index` at or above `gate` (LUFS). Its blocks are taken as spread evenly
    // in loudness around their mean, as widely as the bin allows; a lone block sits at its mean,
    // so a bin of one block is split exactly.
    double shareAbove(std::size_t index, double gate) const
    {
        const double low = lowerEdge(index);
        const double high = low + GatedBlockHistogram::binWidth;
        const double mean = std::clamp(loudnessOf(energy[index] / blocks[index]), low, high);
        const double spread = blocks[index] > 1 ? std::min(mean - low, high - mean) : 0.0;
        if (spread <= 0)
            return mean >= gate ? 1.0 : 0.0;
        return std::clamp((mean + spread - gate) / (2 * spread), 0.0, 1.0);
    }

    double gatedLoudness(double relativeGateLU) const
    {
        if (totalBlocks == 0)
            return minusInfinity;
        const double gate = loudnessOf(totalEnergy / totalBlocks) + relativeGateLU;
        double count = 0;
        double sum = 0;
        for (std::size_t i = 0; i < GatedBlockHistogram::binCount; ++i) {
            if (blocks[i] == 0)
                continue;
            const double share = shareAbove(i, gate);
            count += share * blocks[i];
            sum += share * energy[i];
        }
        return count > 0 ? loudnessOf(sum / count) : minusInfinity;
    }
};

} // namespace

void GatedBlockHistogram::add(double energy)
{
    const double loudness = loudnessOf(energy);
    if (!(loudness >= lowestLoudness))
        return;
    const auto index =
        std::uint16_t(std::min<double>(binCount - 1, std::floor((loudness - lowestLoudness) / binWidth)));
    auto at = std::lower_bound(m_bins.begin(), m_bins.end(), index,
                               [](const Bin& bin, std::uint16_t wanted) { return bin.index < wanted; });
    if (at == m_bins.end() || at->index != index)
        at = m_bins.insert(at, Bin{index, 0, 0.0});
    ++at->blocks;
    at->energy += energy;
}

std::uint64_t GatedBlockHistogram::blockCount() const
{
    std::uint64_t count = 0;
    for (const Bin& bin : m_bins)
        count += bin.blocks;
    return count;
}

double GatedBlockHistogram::integrated() const
{
    return albumIntegratedLoudness(std::span(this, 1));
}

GatedBlockHistogram::Band GatedBlockHistogram::rangeBand() const
{
    Dense dense;
    dense.add(*this);
    if (dense.totalBlocks == 0)
        return {minusInfinity, minusInfinity};
    const double gate = loudnessOf(dense.totalEnergy / dense.totalBlocks) - 20.0;
    // Counts above the gate, bin by bin, the gate's own bin split as for the integrated loudness.
    std::array<std::uint64_t, binCount> above{};
    std::uint64_t passed = 0;
    for (std::size_t i = 0; i < binCount; ++i) {
        if (dense.blocks[i] == 0)
            continue;
        above[i] = std::uint64_t(std::llround(dense.shareAbove(i, gate) * dense.blocks[i]));
        passed += above[i];
    }
    if (passed == 0)
        return {minusInfinity, minusInfinity};
    // Nearest ranks among the gated values, counted from the quietest, as ffmpeg's ebur128 takes
    // them: where a file fades into silence its few quiet values lie far apart, and one rank
    // more or less moves the band's low edge by half a LU.
    auto valueAt = [&](std::uint64_t rank) {
        for (std::size_t i = 0; i < binCount; ++i) {
            if (rank < above[i]) {
                const double mean = loudnessOf(dense.energy[i] / dense.blocks[i]);
                return std::clamp(mean, std::max(gate, lowerEdge(i)), lowerEdge(i) + binWidth);
            }
            rank -= above[i];
        }
        return minusInfinity;
    };
    auto rankOf = [&](double share) {
        const auto rank = std::uint64_t(std::llrint(share * double(passed)));
        return rank > 0 ? rank - 1 : 0;
    };
    return {valueAt(rankOf(0.1)), valueAt(rankOf(0.95))};
}

std::vector<std::uint8_t> GatedBlockHistogram::toBytes() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(3 + m_bins.size() * 14);
    ByteCoding::put(bytes, formatVersion);
    ByteCoding::put(bytes, std::uint16_t(m_bins.size()));
    for (const Bin& bin : m_bins) {
        ByteCoding::put(bytes, bin.index);
        ByteCoding::put(bytes, bin.blocks);
        ByteCoding::put(bytes, bin.energy);
    }
    return bytes;
}

std::optional<GatedBlockHistogram> GatedBlockHistogram::fromBytes(std::span<const std::uint8_t> bytes)
{
    ByteCoding::Reader reader(bytes);
    std::uint8_t version = 0;
    std::uint16_t count = 0;
    if (!reader.get(version) || version != formatVersion || !reader.get(count) || count > binCount)
        return std::nullopt;
    GatedBlockHistogram histogram;
    histogram.m_bins.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        Bin bin;
        if (!reader.get(bin.index) || !reader.get(bin.blocks) || !reader.get(bin.energy))
            return std::nullopt;
        const bool ascending = histogram.m_bins.empty() || histogram.m_bins.back().index < bin.index;
        if (!ascending || bin.index >= binCount || bin.blocks == 0 || !std::isfinite(bin.energy) || !(bin.energy > 0))
            return std::nullopt;
        histogram.m_bins.push_back(bin);
    }
    if (!reader.atEnd())
        return std::nullopt;
    return histogram;
}

double albumIntegratedLoudness(std::span<const GatedBlockHistogram> tracks)
{
    Dense dense;
    for (const GatedBlockHistogram& track : tracks)
        dense.add(track);
    return dense.gatedLoudness(-10.0);
}
