#include "loudness/AudioRendering.h"

Result<EngineTracks, JobError> AudioRendering::measureTracks(const QString&, bool, const CancellationTokenPtr&,
                                                             const RenderProgressCallback&) const
{
    return JobError::unsupportedCodec({});
}

Result<EngineRemuxed, JobError> AudioRendering::remux(const EngineRemuxRequest&, const CancellationTokenPtr&,
                                                      const RenderProgressCallback&) const
{
    return JobError::unsupportedCodec({});
}

std::optional<Result<EngineNormalized, JobError>>
AudioRendering::normalize(const NormalizeJob&, const CancellationTokenPtr&, const RenderProgressCallback&) const
{
    return std::nullopt;
}
