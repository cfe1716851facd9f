#include "NormalizeRequest.h"

#include "MeasureFile.h"

#include "libav/InterleavedReader.h"
#include "libav/SourceReader.h"

namespace {

bool isShort(const SourceReader& source)
{
    const std::int64_t frames = source.expectedSampleFrames();
    const int rate = source.decoder()->sample_rate;
    const int channels = source.decoder()->ch_layout.nb_channels;
    return frames > 0 && rate > 0 && channels > 0 && double(frames) < NormalizeRequest::keptSeconds * rate &&
           std::size_t(frames) * std::size_t(channels) * sizeof(float) <= NormalizeRequest::keptBytesLimit;
}

} // namespace

Result<EngineNormalized, EngineError> NormalizeRequest::run(const EngineNormalizeRequest& request,
                                                            const RenderRequest::Progress& progress, bool garbleOutputs)
{
    const auto measuring = [&progress](std::int64_t read, std::int64_t total) {
        if (progress) {
            progress({read, total > 0 ? total : -1, EngineProgress::Pass::measurement});
        }
    };
    EngineNormalized answer;
    // Measured as a measure request measures, through the same reader, so a source that cannot be read fails in
    // the same words.
    SourceReader opened;
    if (auto failure =
            opened.open(request.render.source.toStdString(), nullptr, request.render.spec.audioTrack.value_or(0))) {
        answer.sourceFailure = MeasureFile::errorOf(*failure);
        return answer;
    }
    if (isShort(opened)) {
        opened.keepFrames(keptBytesLimit);
    }
    InterleavedReader reader(std::move(opened));
    const auto measured = MeasureFile::measure(reader, request.dualMono, measuring);
    if (!measured) {
        answer.sourceFailure = measured.error();
        return answer;
    }
    answer.source = measured.value();
    const EngineMeasurement& heard = answer.source;
    answer.plan = GainPlan::toTarget(heard.integrated, heard.truePeak, request.plan.targetLUFS,
                                     request.plan.ceilingDBTP, request.plan.limiterAllowanceDB);
    SourceReader* kept = reader.source().keepsAll() ? &reader.source() : nullptr;
    answer.sourceDecodes = kept ? 1 : 2;
    const auto rendered = RenderRequest::run(EngineMessages::renderRequestFor(request, answer.plan, heard.truePeak),
                                             progress, garbleOutputs, kept);
    if (!rendered) {
        return rendered.error();
    }
    answer.rendered = rendered.value();
    return answer;
}
