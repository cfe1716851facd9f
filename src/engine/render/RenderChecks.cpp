#include "render/RenderChecks.h"

#include "render/WrittenLength.h"

#include <cstdio>

namespace {

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

bool RenderChecks::isLossy(RenderContainer container)
{
    return container == RenderContainer::mp3 || container == RenderContainer::m4a ||
           container == RenderContainer::opus || container == RenderContainer::mka;
}

bool RenderChecks::endedEarly(const RenderedAudio& rendered)
{
    if (rendered.expectedSourceFrames <= 0 || rendered.sourceFrames >= rendered.expectedSourceFrames ||
        rendered.sourceSampleRate <= 0) {
        return false;
    }
    const double rate = double(rendered.sourceSampleRate);
    const double decoded = double(rendered.sourceFrames) / rate;
    const double promised = double(rendered.expectedSourceFrames) / rate;
    // Undecodable stretches are missing too; they are reported as damage of their own.
    double skipped = 0;
    for (const TimeStretch& stretch : rendered.undecodable) {
        skipped += stretch.end - stretch.start;
    }
    // A lossless header counts every sample; compressed frames and encoder padding move the stated length a little.
    const double tolerance = rendered.sourceLossless ? losslessLengthTolerance : lossyDurationTolerance;
    return promised - decoded - skipped > tolerance;
}

std::optional<RenderError> RenderChecks::truncation(const std::string& path, const RenderedAudio& rendered,
                                                    RenderContainer container)
{
    if (rendered.sampleRate <= 0 || rendered.sampleFrames <= 0) {
        return std::nullopt;
    }
    // The source's own length is not the measure: the render has checked that against what it decoded.
    const double wanted = double(rendered.sampleFrames) / double(rendered.sampleRate);
    const std::optional<double> written = WrittenLength::seconds(path, container);
    const double tolerance = isLossy(container) ? lossyDurationTolerance : pcmDurationTolerance;
    if (written && *written >= wanted - tolerance) {
        return std::nullopt;
    }
    const std::string made = seconds(wanted) + " s rendered: No space left on device";
    if (!written) {
        return RenderError{RenderErrorKind::other, "The output has no readable length, against the " + made};
    }
    return RenderError{RenderErrorKind::other, "The output has " + seconds(*written) + " s of the " + made};
}
