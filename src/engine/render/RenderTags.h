#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

// The tags a render carries over from its source.
class RenderTags {
public:
    // ReplayGain, R128 gain and iTunNORM tags describe the source's loudness, not the normalised copy's;
    // a player that honours them would turn the copy down a second time. Case-insensitive.
    static bool isLoudnessAdjustment(const char* key);

    // Copies `from` into `*to` (existing keys stay) without loudness adjustments, tags that describe
    // the old file (its creation time, the container's brands) or a picture comment.
    static void copy(const AVDictionary* from, AVDictionary** to);

    // Gives `output` the chapters of `input`, their titles copied as tags are.
    static void copyChapters(const AVFormatContext* input, AVFormatContext* output);

    // Makes `attachment` a copy of the cover picture `cover` as Matroska keeps one: an attachment, a named file
    // beside the tracks (a picture packet would make it a video track of one frame, which readers take for a
    // video). False when out of memory.
    static bool coverAsAttachment(const AVStream& cover, AVStream* attachment);

    // A FLAC picture block for `cover`'s picture, base64, as Vorbis comments carry it in
    // METADATA_BLOCK_PICTURE; empty when its type is not an image libav names.
    static std::string pictureComment(const AVStream& cover);
};
