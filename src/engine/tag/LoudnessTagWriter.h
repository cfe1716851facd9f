#pragma once

#include "tag/LoudnessTagFields.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The loudness one file's tags are to carry.
struct LoudnessTagRequest {
    double referenceLUFS = -18.0;
    double trackGainDB = 0;
    // Linear, as ReplayGain writes peaks.
    double trackPeak = 0;
    std::optional<double> albumGainDB;
    std::optional<double> albumPeak;
    bool preserveModificationTime = false;
};

struct LoudnessTagOutcome {
    // The tags already held these values: nothing was written.
    bool upToDate = false;
    // The file has more than one link: tagged where it is instead of replaced.
    bool inPlace = false;
    // The fields as written (or found), in the order written.
    std::vector<std::pair<std::string, std::string>> fields;
    // Loudness tags of other schemes left in the file.
    std::vector<std::string> otherTags;
};

struct LoudnessTagFailure {
    // damagedSource, sourceMissing, permissionDenied, readOnlyDisk, diskFull, unsupportedFormat, audioChanged, other
    std::string kind;
    std::string message;
};

// Writes loudness tags into a file without touching its audio: the tags go into a copy at `tempPath` (same
// folder, created here, never there afterwards), the copy's audio is checked against the file's, and the copy
// is renamed over the file. A file with several links is tagged in place once its copy has passed.
class LoudnessTagWriter {
public:
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    static std::optional<LoudnessTagFailure> write(const std::string& path, const std::string& tempPath,
                                                   const LoudnessTagRequest& request, LoudnessTagOutcome& outcome,
                                                   const Progress& progress = {});

    // The fields a scheme writes for `request`.
    static std::vector<std::pair<std::string, std::string>> fieldsFor(LoudnessTagScheme scheme,
                                                                      const LoudnessTagRequest& request);
    // Whether `fields` already hold what `request` would write: the same reference, gains within 0.01 dB,
    // peaks within 1e-6, Opus's Q7.8 gains exactly.
    static bool holds(const LoudnessTagFields& fields, const LoudnessTagRequest& request);
    // Opus output gains are Q7.8 steps relative to -23 LUFS.
    static int r128Gain(double gainDB, double referenceLUFS);
};
