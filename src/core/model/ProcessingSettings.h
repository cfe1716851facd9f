#pragma once

#include "model/LoudnessPreset.h"
#include "model/OutputBitDepth.h"
#include "model/OutputFormatMode.h"
#include "model/SampleRateMode.h"

#include <QUrl>

#include <optional>

struct ProcessingSettings {
    bool normalizeLoudness = true;
    LoudnessPreset selectedPreset = LoudnessPreset::builtIn().first();
    double customTargetLUFS = -32.0;
    double truePeakCeiling = -1.0;
    SampleRateMode sampleRateMode = SampleRateMode::preserveOriginal;
    OutputBitDepth bitDepth = OutputBitDepth::bit24;
    OutputFormatMode outputFormatMode = OutputFormatMode::keepOriginal;
    std::optional<QUrl> outputFolderURL;
    bool revealInFinderWhenComplete = true;
    bool addPrefix = false;
    QString prefix = QStringLiteral("LUFS_");

    // The target that analysis and rendering use.
    double effectiveTargetLUFS() const
    {
        if (selectedPreset.isCustom || !selectedPreset.targetLUFS) {
            return customTargetLUFS;
        }
        return *selectedPreset.targetLUFS;
    }

    bool operator==(const ProcessingSettings&) const = default;
};
