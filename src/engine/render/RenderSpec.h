#pragma once

#include "engine/EngineContainer.h"

#include <optional>

// The containers a render writes, as the controller names them.
using RenderContainer = EngineContainer;

// A true-peak limiter after the gain, at the output's rate, so the written file's own peaks are the ones kept.
struct RenderLimiter {
    double ceilingDBTP = -1;
    // The most the limiter may take off: a hard limit, past which peaks pass the ceiling and the render says by
    // how much (RenderedAudio::limiterExcessDB).
    double allowanceDB = 6;

    bool operator==(const RenderLimiter&) const = default;
};

// What one render writes.
struct RenderSpec {
    // A bit depth that keeps the source's: 16 bits stay 16, anything wider (24, 32, float) becomes 24.
    static constexpr int keepBitDepth = keepSourceBitDepth;

    RenderContainer container = RenderContainer::wav;
    // 16, 24 or keepBitDepth; PCM and FLAC only.
    int bitDepth = 24;
    // Hz; 0 keeps the source's rate. A rate the container's codec cannot take falls back (OutputRate).
    int sampleRate = 48000;
    double gainDB = 0;
    // Copies an attached cover picture where the container holds one (MP3, M4A, FLAC, AIFF, Matroska;
    // Opus as a METADATA_BLOCK_PICTURE comment).
    bool copyCover = true;
    // Absent: the gain alone, as linear as ever.
    std::optional<RenderLimiter> limiter;
    // Meters the samples handed to a PCM or FLAC encoder (RenderedAudio::metered), as a limited render always
    // does; a mono file as heard on two speakers with `meterDualMono`.
    bool meterOutput = false;
    bool meterDualMono = false;
    // The source's true peak as measured (dBTP). The output's meter then looks for its peak from a decibel under
    // where the gain and the limiter put it, and a reading that stays there is dropped (RenderedAudio::metered
    // absent): the peak lies somewhere under it.
    std::optional<double> sourceTruePeakDBTP;
    // That peak was read from the very frames this render reads (kept in memory): an output that is the source
    // times the gain and nothing else (no limiter, dither, resampling or change of channels) takes it, moved by
    // the gain, with the rounding's bound. A peak measured in another read may be of a file changed since.
    bool peakOfTheseFrames = false;
    // The source's audio stream to render, counted from 0 among its audio streams.
    int audioTrack = 0;

    bool operator==(const RenderSpec&) const = default;
};

// The codec a container is written with.
enum class RenderCodec { pcm, mp3, aac, flac, opus };

// Matroska takes FLAC for a lossless source (PCM, FLAC, ALAC…) and Opus for a lossy one.
RenderCodec renderCodecOf(RenderContainer container, bool losslessSource);
