#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"
#include "engine/EnginePool.h"
#include "model/JobError.h"

#include <QString>

#include <functional>
#include <memory>

// One render: the source, the file to create (never replaced), and what to write there.
struct RenderJob {
    QString sourcePath;
    QString outputPath;
    EngineRenderSpec renderSpec;

    bool operator==(const RenderJob&) const = default;
};

// Source frames read so far, of the total its header gives (-1 when unknown).
using RenderProgressCallback = std::function<void(qint64 read, qint64 total)>;

class AudioRendering {
public:
    virtual ~AudioRendering() = default;

    // Renders one file; blocks the calling (pool) thread. A failure may leave a partial output behind.
    virtual Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                                    const RenderProgressCallback& progress = {}) const = 0;
};

using AudioRenderingPtr = std::shared_ptr<const AudioRendering>;
