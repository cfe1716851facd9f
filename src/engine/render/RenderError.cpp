#include "render/RenderError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace {

RenderErrorKind classify(int code, RenderErrorKind fallback)
{
    if (code == AVERROR(EACCES) || code == AVERROR(EPERM)) {
        return RenderErrorKind::permissionDenied;
    }
    if (code == AVERROR(EROFS)) {
        return RenderErrorKind::readOnlyDisk;
    }
    if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT) || code == AVERROR(EFBIG)) {
        return RenderErrorKind::diskFull;
    }
    if (code == AVERROR(ENOMEM)) {
        return RenderErrorKind::outOfMemory;
    }
    if (code == AVERROR_EXIT) {
        return RenderErrorKind::cancelled;
    }
    return fallback;
}

} // namespace

std::string describeAVError(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

RenderError RenderError::reading(int code, const std::string& context)
{
    const RenderErrorKind kind =
        code == AVERROR(ENOENT) ? RenderErrorKind::sourceMissing : classify(code, RenderErrorKind::damagedSource);
    return {kind, context + ": " + describeAVError(code)};
}

RenderError RenderError::writing(int code, const std::string& context)
{
    return {classify(code, RenderErrorKind::other), context + ": " + describeAVError(code)};
}

RenderError RenderError::ofSource(const SourceFailure& failure, const std::string& path)
{
    using Step = SourceFailure::Step;
    switch (failure.step) {
    case Step::refused:
        return {RenderErrorKind::unsupportedFormat, path + ": not a supported audio file (" + failure.detail + ")"};
    case Step::opening:
        return reading(failure.code, "Cannot open " + path);
    case Step::streamInfo:
        return reading(failure.code, "Cannot read the streams of " + path);
    case Step::noAudioStream:
        return {RenderErrorKind::damagedSource,
                path + ": no " + (failure.detail.empty() ? std::string("audio stream") : failure.detail)};
    case Step::absurdShape:
        return {RenderErrorKind::damagedSource, path + ": " + failure.detail};
    case Step::noDecoder:
        return {RenderErrorKind::damagedSource, path + ": no decoder for " + failure.detail};
    case Step::decoderSetup:
    case Step::outOfMemory:
        return reading(failure.code, "Cannot decode " + path);
    case Step::reading:
        return reading(failure.code, "Cannot read " + path);
    case Step::undecodable:
        // The words a measurement of the same file gives.
        return {RenderErrorKind::damagedSource, describeAVError(failure.code)};
    }
    return reading(failure.code, "Cannot read " + path);
}
