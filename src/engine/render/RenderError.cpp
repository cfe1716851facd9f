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
