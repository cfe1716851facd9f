#pragma once

#include "base/Result.h"
#include "engine/EngineMessages.h"
#include "libav/SourceReader.h"
#include "render/RenderError.h"

#include <functional>

// One render request: the render, its corrective renders and the checks on what it wrote. A verified render
// is measured here (PCM and FLAC as their samples go to the encoder, a lossy file by decoding it) and rendered
// again until it holds its plan; every render's output is checked for a lost end and the source for one cut
// short. The output is created, never replaced; a failed request removes the file it made.
class RenderRequest {
public:
    using Progress = std::function<void(const EngineProgress&)>;

    // `garbleOutputs`, for the tests of a verification that cannot read the output: each render's file is
    // overwritten with text before it is measured. `kept`: the source, read to its end with every frame kept,
    // rendered from memory (each corrective render as well).
    static Result<EngineRendered, EngineError> run(const EngineRenderRequest& request, const Progress& progress,
                                                   bool garbleOutputs = false, SourceReader* kept = nullptr);
    // A render error in the protocol's words.
    static EngineError errorOf(const RenderError& error);
};
