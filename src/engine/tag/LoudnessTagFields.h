#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where a container keeps its loudness tags: ReplayGain 2.0 fields, or Opus's R128 gains (RFC 7845).
enum class LoudnessTagScheme { replayGain, r128 };

// The loudness fields of one file, through TagLib, by their ReplayGain names ("REPLAYGAIN_TRACK_GAIN"):
// Vorbis comments, ID3v2 TXXX frames, iTunes freeform atoms or APEv2 items, as the container has them.
class LoudnessTagFields {
public:
    enum class OpenError { unsupportedFormat, unreadable };

    virtual ~LoudnessTagFields() = default;

    // Opens `path` for reading and writing; by its extension, and for Ogg by its first packet.
    static std::unique_ptr<LoudnessTagFields> open(const std::string& path, OpenError& error);

    virtual LoudnessTagScheme scheme() const { return LoudnessTagScheme::replayGain; }
    // Names are matched without regard to case.
    virtual std::optional<std::string> field(const std::string& name) const = 0;
    virtual void setField(const std::string& name, const std::string& value) = 0;
    virtual void removeField(const std::string& name) = 0;
    // Every field name the tags hold, as stored.
    virtual std::vector<std::string> fieldNames() const = 0;
    // Loudness tags of other schemes (iTunNORM, MP3Gain's APE items, RVA2), left alone.
    virtual std::vector<std::string> otherLoudnessTags() const;
    virtual bool save() = 0;
};
