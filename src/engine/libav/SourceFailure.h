#pragma once

#include <string>

// Which step of reading a source failed, with libav's code: each caller words it as its answers need.
struct SourceFailure {
    enum class Step {
        refused,       // probed to a demuxer off the list; `detail` names it
        opening,       // the file would not open (missing, unreadable, not media)
        streamInfo,    // opened, but its streams could not be read
        noAudioStream, // no audio stream, or not the one asked for; `detail` then names it
        absurdShape,   // parameters no real recording has; `detail` says which
        noDecoder,     // no decoder for the codec; `detail` names the codec
        decoderSetup,  // the decoder would not open
        reading,       // a system error while reading (the source is unreadable), or cancelled
        outOfMemory,
        undecodable, // the stream holds packets, but not one of them decoded
    };
    Step step = Step::opening;
    int code = 0;
    std::string detail;

    bool operator==(const SourceFailure&) const = default;
};
