#pragma once

#include "libav/SourceFailure.h"

#include <string>

enum class RenderErrorKind {
    damagedSource,
    sourceMissing,
    permissionDenied,
    readOnlyDisk,
    diskFull,
    cancelled,
    other,
    // A container Sonavel does not read (a playlist, an image sequence), whatever the name says.
    unsupportedFormat,
    // An allocation failed: the engine's memory limit was reached.
    outOfMemory,
    // A stream of the source that the output's container cannot carry.
    unsupportedStream,
};

// Why a render failed, with the libav or system text for the item's details.
struct RenderError {
    RenderErrorKind kind = RenderErrorKind::other;
    std::string text;

    // Classify a libav return code; `context` (what was being done, on which file) leads the text.
    // A code that is no system error is a damaged source when reading, `other` when writing.
    static RenderError reading(int code, const std::string& context);
    static RenderError writing(int code, const std::string& context);
    // What reading `path` met, in the render's words.
    static RenderError ofSource(const SourceFailure& failure, const std::string& path);
    static RenderError cancelled() { return {RenderErrorKind::cancelled, "The render was cancelled"}; }

    bool operator==(const RenderError&) const = default;
};

// The libav text of an error code (av_strerror).
std::string describeAVError(int code);
