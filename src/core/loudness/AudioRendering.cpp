#include "loudness/AudioRendering.h"

Result<EngineTracks, ProcessingFailure> AudioRendering::measureTracks(const QString&, bool, const CancellationTokenPtr&,
                                                                      const RenderProgressCallback&) const
{
    return ProcessingFailure(ProcessingError::unsupportedCodec({}));
}

Result<EngineRemuxed, ProcessingFailure> AudioRendering::remux(const EngineRemuxRequest&, const CancellationTokenPtr&,
                                                               const RenderProgressCallback&) const
{
    return ProcessingFailure(ProcessingError::unsupportedCodec({}));
}
