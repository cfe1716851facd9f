#pragma once

#include "base/Result.h"
#include "libav/SourceReader.h"
#include "render/RenderError.h"
#include "render/RenderSpec.h"
#include "render/RenderedAudio.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// What a render wrote, or why it failed; no exception crosses the render's API.
using RenderOutcome = Result<RenderedAudio, RenderError>;

// Source sample frames decoded so far, of the total the source's header gives (0 when unknown).
using RenderProgress = std::function<void(std::int64_t samplesRead, std::int64_t totalSamples)>;

// One render in this process: decode the source's first audio stream, apply the gain in float,
// resample when the rate differs, quantise (with TPDF dither where bits are lost), encode and mux.
// Memory stays bounded whatever the file's length. A failed or cancelled render removes the file
// it started at `outputPath`.
class AudioRenderer {
public:
    static RenderOutcome render(const std::string& sourcePath, const std::string& outputPath,
                                const RenderSpec& renderSpec, const std::atomic<bool>& cancelled,
                                const RenderProgress& progress = {});
    // The same from a source read to its end with every frame kept (SourceReader::keepsAll()): no second decode.
    static RenderOutcome render(SourceReader& kept, const std::string& outputPath, const RenderSpec& renderSpec,
                                const std::atomic<bool>& cancelled, const RenderProgress& progress = {});
};
