#pragma once

#include "remux/RemuxSpec.h"
#include "render/AudioRenderer.h"
#include "render/RenderError.h"

#include <optional>
#include <string>

// Writes a video file again with its audio tracks normalised: the source's packets are read once, in
// file order; the video, subtitle, data and attachment streams are copied packet for packet as they
// come, each audio track is decoded, given its gain and encoded again, and the muxer interleaves
// them. Nothing is held beyond the muxer's interleaving window, so memory does not grow with the
// file. A failed remux removes the file it started at `outputPath`.
class VideoRemuxer {
public:
    // `progress` hears bytes read of the source's size.
    static std::optional<RenderError> remux(const std::string& sourcePath, const std::string& outputPath,
                                            const RemuxSpec& spec, RemuxedFile& written,
                                            const RenderProgress& progress = {});
    // The muxers a remux writes with.
    static bool isKnownMuxer(const std::string& name);
};
