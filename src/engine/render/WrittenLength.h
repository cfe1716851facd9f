#pragma once

#include "render/RenderSpec.h"

#include <optional>
#include <string>

// How long the file a render wrote plays, read from its container without decoding it: a render that lost
// its end on the way to the disk (nearly always a full one) shows here. The container is known, so no
// demuxer is probed for.
class WrittenLength {
public:
    // Seconds; absent when the file cannot be read or states no length (only a guess from a bit rate).
    static std::optional<double> seconds(const std::string& path, RenderContainer container);
};
