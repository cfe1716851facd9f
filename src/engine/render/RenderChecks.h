#pragma once

#include "render/RenderError.h"
#include "render/RenderSpec.h"
#include "render/RenderedAudio.h"

#include <optional>
#include <string>

// What a finished render is checked for before anyone trusts its file: a source cut short, a written file that
// lost its end.
class RenderChecks {
public:
    // How much shorter than the render its written file may play: PCM keeps every sample, while the MP3 and AAC
    // encoders' padding and frame rounding move the stated length by some tens of milliseconds.
    static constexpr double pcmDurationTolerance = 0.005;
    static constexpr double lossyDurationTolerance = 0.1;
    // A lossless source's header is exact: only a rounding of the last frame is let pass.
    static constexpr double losslessLengthTolerance = 0.001;

    // MP3, AAC and Opus, and Matroska (Opus for a lossy source): their decoded peaks can overshoot what the encoder
    // was fed, and their stated length moves a little.
    static bool isLossy(RenderContainer container);
    // The source's header promised more than could be decoded (an interrupted copy or download), beyond what its
    // undecodable stretches explain.
    static bool endedEarly(const RenderedAudio& rendered);
    // The file at `path` plays shorter than what the render put into it, or states no length: it lost its end on
    // the way to the disk, nearly always a full one.
    static std::optional<RenderError> truncation(const std::string& path, const RenderedAudio& rendered,
                                                 RenderContainer container);
};
