#pragma once

#include "model/AlbumMode.h"
#include "model/DeliverySpec.h"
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
    bool revealOutputWhenComplete = true;
    bool addPrefix = false;
    QString prefix = QStringLiteral("LUFS_");
    // One gain for every track of an album, so the tracks keep their loudness to each other.
    AlbumMode albumMode = AlbumMode::off;
    // A mono source is measured as heard on two speakers (+3.01 dB).
    bool dualMono = false;
    // An output the manifest records as made from this source with these settings is not rendered again.
    bool skipUpToDate = false;
    // A true-peak limiter after the gain, so peaky material reaches the target; it may take off at most
    // `limiterAllowanceDB` (3, 6 or 9 dB).
    bool limitPeaks = false;
    double limiterAllowanceDB = 6.0;
    // Loudness tags written into the sources themselves instead of rendered copies.
    bool writeTags = false;
    // Tag mode keeps each file's modification time.
    bool preserveModificationTime = false;
    // A source with undecodable packets is rendered without them, with a warning, rather than failed.
    bool acceptDamaged = false;
    // A stream of a video file that its container cannot carry is left out, and named, rather than failing it.
    bool dropUnsupportedStreams = false;
    // A video rendered to an explicit audio format gives each of its audio tracks a file of its own
    // (name.m4a, name.track2.m4a, …) rather than the first track alone.
    bool everyAudioTrack = false;
    // Every output is checked against it after the run; the target and ceiling were set from it.
    std::optional<DeliverySpec> deliverySpec = std::nullopt;

    // The target that analysis and rendering use.
    double effectiveTargetLUFS() const
    {
        if (selectedPreset.isCustom || !selectedPreset.targetLUFS) {
            return customTargetLUFS;
        }
        return *selectedPreset.targetLUFS;
    }

    // The level tag mode's gains lead to: a custom target when one is set, else ReplayGain 2.0's -18 LUFS.
    double tagReferenceLUFS() const { return selectedPreset.isCustom ? customTargetLUFS : -18.0; }

    // What the plan may leave to the limiter, in dB; 0 keeps the gain linear.
    double effectiveLimiterAllowanceDB() const { return normalizeLoudness && limitPeaks ? limiterAllowanceDB : 0.0; }

    bool operator==(const ProcessingSettings&) const = default;
};
