#pragma once

#include "loudness/meter/LoudnessCurve.h"
#include "model/AudioFileItem.h"

#include <optional>

// What one file's picture shows: its loudness over time and the lines it is judged against.
struct LoudnessPlotData {
    LoudnessCurve source;
    double integrated = LoudnessCurve::minusInfinity; // LUFS
    double truePeak = LoudnessCurve::minusInfinity;   // dBTP
    double target = -23;                              // LUFS
    double ceiling = -1;                              // dBTP
    // After a render: the gain applied, so the output's curve is the source's shifted by it, and what the
    // engine measured in the written output.
    std::optional<double> appliedGain;
    std::optional<double> outputLUFS;
    std::optional<double> outputTruePeak;

    // Outputs further than this from the shifted source's loudness are marked.
    static constexpr double disagreementLU = 0.5;

    // The output's loudness the shifted curve stands for.
    std::optional<double> expectedOutputLUFS() const;
    // The output's measurement is off the shifted curve by more than disagreementLU.
    bool outputDisagrees() const;

    // The picture of a measured item whose measurement kept a curve; absent otherwise.
    static std::optional<LoudnessPlotData> forItem(const AudioFileItem& item, double target, double ceiling);

    bool operator==(const LoudnessPlotData&) const = default;
};
