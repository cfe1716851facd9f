#pragma once

#include "loudness/AudioRendering.h"

// Renders in the resident engines: decoded, gained, resampled and encoded in-process there.
class EngineRenderService : public AudioRendering {
public:
    explicit EngineRenderService(EnginePoolPtr engines)
        : m_engines(std::move(engines))
    {
    }

    Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                            const RenderProgressCallback& progress = {}) const override;
    std::optional<Result<EngineNormalized, JobError>> normalize(const NormalizeJob& job,
                                                                const CancellationTokenPtr& cancellation,
                                                                const RenderProgressCallback& progress) const override;
    Result<EngineTracks, JobError> measureTracks(const QString& path, bool dualMono,
                                                 const CancellationTokenPtr& cancellation,
                                                 const RenderProgressCallback& progress = {}) const override;
    Result<EngineRemuxed, JobError> remux(const EngineRemuxRequest& request, const CancellationTokenPtr& cancellation,
                                          const RenderProgressCallback& progress = {}) const override;
    bool takesEngineTurns() const override { return true; }

    // An engine failure in the job's terms: the engine's render error kinds onto the job's errors,
    // its full text kept for the item's details.
    static JobError failureFor(const EngineFailure& failure);

private:
    EnginePoolPtr m_engines;
};
