#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"
#include "engine/EnginePool.h"
#include "model/JobError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One render: the source, the file to create (never replaced), what to write there, and for a normalised file
// how the engine verifies what it wrote (rendering again until it holds the plan).
struct RenderJob {
    QString sourcePath;
    QString outputPath;
    EngineRenderSpec renderSpec;
    std::optional<EngineVerifySpec> verify = std::nullopt;

    bool operator==(const RenderJob&) const = default;
};

// A job not measured yet, in one request: its source is measured, its gain planned from `plan` as
// NormalizationPlan::of plans a file outside an album, and the render made as RenderJob says.
struct NormalizeJob {
    QString sourcePath;
    QString outputPath;
    // The gain, limiter and verification come from the plan.
    EngineRenderSpec renderSpec;
    EnginePlanInputs plan;
    bool dualMono = false;
    bool verifies = false;

    bool operator==(const NormalizeJob&) const = default;
};

// Frames read so far, of the total the header gives (-1 when unknown): the source's while rendering, the output's
// while a lossy output is decoded to verify it, the source's while a normalize job measures it.
using RenderProgressCallback = std::function<void(const EngineProgress& progress)>;

class AudioRendering {
public:
    virtual ~AudioRendering() = default;

    // Renders (and verifies) one file; blocks the calling (pool) thread. A failure may leave a partial output
    // behind.
    virtual Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                                    const RenderProgressCallback& progress = {}) const = 0;

    // Measures, plans and renders one job in a single request. A failure to measure comes in a measurement's
    // terms (as LoudnessAnalyzing's), one to render in a render's. A renderer without it answers nothing: the job
    // then measures and renders in two requests.
    virtual std::optional<Result<EngineNormalized, JobError>> normalize(const NormalizeJob& job,
                                                                        const CancellationTokenPtr& cancellation,
                                                                        const RenderProgressCallback& progress) const;

    // Video files: every audio track measured on its own, and the file written again with each track's gain.
    // A renderer without them fails such a file as one it cannot read.
    virtual Result<EngineTracks, JobError> measureTracks(const QString& path, bool dualMono,
                                                         const CancellationTokenPtr& cancellation,
                                                         const RenderProgressCallback& progress = {}) const;
    virtual Result<EngineRemuxed, JobError> remux(const EngineRemuxRequest& request,
                                                  const CancellationTokenPtr& cancellation,
                                                  const RenderProgressCallback& progress = {}) const;
    // Whether its requests wait for the turn a job's token carries (see LoudnessProcessing).
    virtual bool takesEngineTurns() const { return false; }
};

using AudioRenderingPtr = std::shared_ptr<const AudioRendering>;
