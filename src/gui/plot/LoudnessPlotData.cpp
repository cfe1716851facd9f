#include "plot/LoudnessPlotData.h"

#include <cmath>
#include <cstdint>
#include <span>

std::optional<double> LoudnessPlotData::expectedOutputLUFS() const
{
    if (!appliedGain || !std::isfinite(integrated)) {
        return std::nullopt;
    }
    return integrated + *appliedGain;
}

bool LoudnessPlotData::outputDisagrees() const
{
    const auto expected = expectedOutputLUFS();
    return expected && outputLUFS && std::isfinite(*outputLUFS) && std::abs(*outputLUFS - *expected) > disagreementLU;
}

std::optional<LoudnessPlotData> LoudnessPlotData::forItem(const AudioFileItem& item, double target, double ceiling)
{
    if (!item.measurement || item.measurement->curve.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray& bytes = item.measurement->curve;
    auto curve = LoudnessCurve::fromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!curve) {
        return std::nullopt;
    }
    LoudnessPlotData data;
    data.source = std::move(*curve);
    data.integrated = item.measurement->inputI;
    data.truePeak = item.measurement->inputTP;
    data.target = target;
    data.ceiling = ceiling;
    if (item.result && item.result->appliedGain) {
        data.appliedGain = item.result->appliedGain;
        data.outputLUFS = item.result->measuredLUFS;
        data.outputTruePeak = item.result->measuredTruePeak;
    }
    return data;
}
