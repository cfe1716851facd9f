#pragma once

#include "libav/LibavHandles.h"

#include <atomic>
#include <optional>
#include <string>

// The one way the engine opens a file it reads: by name only (the "file:" prefix keeps "http:x" a
// name), on the file protocol only, through the allowed demuxers only (a playlist disguised as audio
// names other files), with a small probe, and interruptible by the request's cancellation.
namespace SourceOpening {

struct Failure {
    enum class Stage {
        refused,    // probed to a demuxer off the list
        opening,    // the file would not open (missing, unreadable, not media)
        streamInfo, // opened, but its streams could not be read
    };
    Stage stage = Stage::opening;
    int code = 0;
    // The demuxer a refused file probed to.
    std::string demuxer;
};

// Opens `path` (the file name's bytes, whatever they are) and reads its streams' parameters; on
// success `opened` holds it. `cancelled`, when given, also interrupts a read that blocks (a slow or
// hung mount). `forced` skips the probe for a file whose container is known (one just written).
// `streamInfo` false reads the header alone: avformat_find_stream_info is then the caller's to run if needed.
std::optional<Failure> open(const std::string& path, const std::atomic<bool>* cancelled, InputFormatHandle& opened,
                            const AVInputFormat* forced = nullptr, bool streamInfo = true);

// What avformat_find_stream_info would add to a header just read is nothing a reader of the audio needs: a PCM WAV
// of one stream whose header states its length. The stream info would read and decode its first fifty packets only
// to learn what the header said. 16-bit PCM is left to the stream info, whose codec probe finds DTS hidden in it; a
// cover needs it for its size, cue points for where each ends.
bool headerSuffices(const AVFormatContext& opened);

} // namespace SourceOpening
