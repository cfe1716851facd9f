#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

#include "libav/WavLayout.h"

#include <cstdint>
#include <optional>
#include <string>

// What the engine takes from a source before decoding it: only the containers Sonavel reads, and
// only shapes a real recording has. Anything else is refused before it can name other files
// (concat, playlists, image sequences) or ask for absurd buffers.
namespace SourceChecks {

// Demuxer names; a demuxer whose name lists several (mov,mp4,m4a,…) matches on any of them.
// A 16-bit WAV is probed for DTS hidden in it, by default through the whole file (about 5 ms a
// second of audio); its first 16 KiB hold enough DTS frames to find it.
inline constexpr int probePackets = 4;

inline constexpr const char* demuxerAllowlist = "wav,aiff,mp3,mov,mp4,m4a,caf,flac,ogg,matroska,webm,wv,aac,asf";

// Probes `path` and answers the demuxer to open it with, refusing any demuxer off the list: a text
// file can be a playlist that names other files. Returns a libav error code, or 0. On success, when
// `kept` is given, it takes the probed file, rewound to its start, for the demuxer to read on.
inline int probeFormat(const std::string& path, const AVIOInterruptCB* interrupt, const AVInputFormat** format,
                       bool* refused, AVIOContext** kept = nullptr)
{
    *refused = false;
    AVIOContext* input = nullptr;
    const std::string url = "file:" + path;
    int result = avio_open2(&input, url.c_str(), AVIO_FLAG_READ, interrupt, nullptr);
    if (result < 0) {
        return result;
    }
    result = av_probe_input_buffer2(input, format, url.c_str(), nullptr, 0, 0);
    if (result < 0) {
        avio_closep(&input);
        return result;
    }
    if (av_match_list((*format)->name, demuxerAllowlist, ',') <= 0) {
        avio_closep(&input);
        *refused = true;
        return AVERROR_INVALIDDATA;
    }
    if (kept) {
        *kept = input;
    } else {
        avio_closep(&input);
    }
    return 0;
}

inline constexpr int minSampleRate = 1000;
inline constexpr int maxSampleRate = 768000;
inline constexpr int maxChannels = 64;

// Why the audio stream's header cannot be a real recording, if it cannot.
inline std::optional<std::string> absurdShape(const AVCodecParameters& audio)
{
    if (audio.sample_rate < minSampleRate || audio.sample_rate > maxSampleRate) {
        return "the header gives a sample rate of " + std::to_string(audio.sample_rate) + " Hz";
    }
    if (audio.ch_layout.nb_channels <= 0 || audio.ch_layout.nb_channels > maxChannels) {
        return "the header gives " + std::to_string(audio.ch_layout.nb_channels) + " channels";
    }
    return std::nullopt;
}

// The frames a RIFF WAV's data chunk promises, when that chunk runs past the end of the file (a cut
// copy); libav then takes the length from the file's size and the cut goes unnoticed. 0 otherwise.
inline std::int64_t cutWavPromisedFrames(const std::string& path, int blockAlign)
{
    if (blockAlign <= 0) {
        return 0;
    }
    const std::optional<WavLayout> layout = WavLayout::read(path);
    if (!layout || !layout->statesDataSize() || layout->dataOffset + layout->dataSize <= layout->fileSize) {
        return 0;
    }
    return layout->dataSize / blockAlign;
}

} // namespace SourceChecks
