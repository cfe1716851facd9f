#include "NormalizeRequest.h"

#include "MeasureFile.h"
#include "SourceMeter.h"

#include "libav/InterleavedFloats.h"
#include "render/RenderSource.h"

namespace {

bool isShort(const RenderSource& source)
{
    const std::int64_t frames = source.expectedSampleFrames();
    const int rate = source.decoder()->sample_rate;
    const int channels = source.decoder()->ch_layout.nb_channels;
    return frames > 0 && rate > 0 && channels > 0 && double(frames) < NormalizeRequest::keptSeconds * rate &&
           std::size_t(frames) * std::size_t(channels) * sizeof(float) <= NormalizeRequest::keptBytesLimit;
}

// Reads `source` to its end through the meter; false when it cannot be read that far.
bool measureAll(RenderSource& source, SourceMeter& meter)
{
    InterleavedFloats floats;
    FrameHandle frame(av_frame_alloc());
    if (!frame) {
        return false;
    }
    for (;;) {
        const RenderSource::Read read = source.read(frame.get());
        if (read == RenderSource::Read::failed) {
            return false;
        }
        if (read == RenderSource::Read::end) {
            break;
        }
        const auto failure = floats.convert(frame.get(), meter.sink());
        av_frame_unref(frame.get());
        if (failure) {
            return false;
        }
    }
    floats.drain(meter.sink());
    return true;
}

} // namespace

Result<EngineNormalized, EngineError> NormalizeRequest::run(const EngineNormalizeRequest& request,
                                                            const RenderRequest::Progress& progress, bool garbleOutputs)
{
    const std::string path = request.render.source.toStdString();
    const auto measuring = [&progress](std::int64_t read, std::int64_t total) {
        if (progress) {
            progress({read, total > 0 ? total : -1, EngineProgress::Pass::measurement});
        }
    };
    EngineNormalized answer;
    RenderSource source;
    bool measured = false;
    if (!source.open(path) && isShort(source)) {
        source.keepFrames(keptBytesLimit);
        SourceMeter meter(request.dualMono, source.expectedSampleFrames(), measuring);
        measured = measureAll(source, meter);
        if (measured) {
            answer.source = meter.finish();
        }
    }
    if (!measured) {
        // A longer source is measured as a measure request measures it, and so is one this way cannot read: the
        // job then fails in the same words (or, read there, renders as it always did).
        const auto reading = MeasureFile::measure(path, request.dualMono, measuring);
        if (!reading) {
            answer.sourceFailure = reading.error();
            return answer;
        }
        answer.source = reading.value();
    }
    const EngineMeasurement& heard = answer.source;
    answer.plan = GainPlan::toTarget(heard.integrated, heard.truePeak, request.plan.targetLUFS,
                                     request.plan.ceilingDBTP, request.plan.limiterAllowanceDB);
    RenderSource* kept = measured && source.keepsAll() ? &source : nullptr;
    answer.sourceDecodes = kept ? 1 : 2;
    const auto rendered =
        RenderRequest::run(EngineMessages::renderRequestFor(request, answer.plan), progress, garbleOutputs, kept);
    if (!rendered) {
        return rendered.error();
    }
    answer.rendered = rendered.value();
    return answer;
}
