#pragma once

#include "libav/TimeStretch.h"
#include "loudness/meter/LoudnessMeter.h"

#include <cstdint>
#include <optional>
#include <vector>

// What a finished render wrote.
struct RenderedAudio {
    // Per channel, at `sampleRate`; what went into the encoder.
    std::int64_t sampleFrames = 0;
    int sampleRate = 0;
    int channels = 0;
    // 16 or 24 for PCM and FLAC, 0 for the lossy codecs.
    int bitDepth = 0;
    bool dithered = false;
    bool coverCopied = false;
    // The source has a cover and the renderSpec asked for it, but the container holds none (WAV, CAF).
    bool coverDropped = false;
    // The output has fewer channels than the source (MP3 takes two at most).
    bool downmixed = false;
    // Per channel, at the source's rate: what was decoded, and what its header promised (0 when
    // unknown). A source that ends early renders what is there, as the ffmpeg program does; fewer
    // frames than promised say so where the header keeps the length (MP3's Xing frame, M4A),
    // not for WAV, whose length libav takes from the file's size.
    std::int64_t sourceFrames = 0;
    std::int64_t expectedSourceFrames = 0;
    int sourceSampleRate = 0;
    // The source keeps every sample, so its stated length is exact (no encoder padding).
    bool sourceLossless = false;
    // Packets the source's decoder refused (a damaged stretch); the rest was rendered.
    std::int64_t skippedPackets = 0;
    // Where those packets lie.
    std::vector<TimeStretch> undecodable;
    // The most the limiter took off, in dB; 0 without one or when it never acted.
    double limiterReductionDB = 0;
    // The file the render created, by device and inode: whoever places it checks it is still that one.
    std::uint64_t outputDevice = 0;
    std::uint64_t outputInode = 0;
    // How far the peaks passed the ceiling where the limiter's allowance ran out, in dB; 0 when it sufficed.
    double limiterExcessDB = 0;
    // Limited PCM and FLAC renders: the integrated loudness (LUFS, each channel weighted as in a
    // measurement, none as dual mono) and the true peak (dBTP) of the samples handed to the encoder, after
    // gain, limiter and dither. Absent without a limiter, for the lossy codecs (whose output is known only
    // once decoded) and for silence.
    std::optional<double> renderedLUFS;
    std::optional<double> renderedTruePeakDBTP;
    // The whole reading of those samples, when they were metered, with its GatedBlockHistogram and LoudnessCurve
    // bytes: what a decode of the file would read.
    std::optional<MeterReading> metered;
    std::vector<std::uint8_t> meteredHistogram;
    std::vector<std::uint8_t> meteredCurve;

    bool operator==(const RenderedAudio&) const = default;
};
