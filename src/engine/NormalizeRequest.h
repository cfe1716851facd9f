#pragma once

#include "RenderRequest.h"

#include "base/Result.h"
#include "engine/EngineNormalizeMessages.h"

#include <cstddef>

// One request for a job whose source is not measured yet: the source measured, its gain planned by GainPlan,
// then rendered and verified as RenderRequest does. A short source is decoded once: its frames are kept in
// memory while it is measured, and every render reads them from there. A longer one is decoded again.
class NormalizeRequest {
public:
    // Sources shorter than this by their header are kept, up to keptBytesLimit of decoded samples (30 s of
    // 8 channels at 192 kHz in float): a header that understates its length costs a second decode, not memory.
    static constexpr double keptSeconds = 30;
    static constexpr std::size_t keptBytesLimit = std::size_t(30) * 8 * 192000 * 4;

    static Result<EngineNormalized, EngineError>
    run(const EngineNormalizeRequest& request, const RenderRequest::Progress& progress, bool garbleOutputs = false);
};
