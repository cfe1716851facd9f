#pragma once

// Audio fixtures for tests, made and measured with the real ffmpeg (SONAVEL_TEST_FFMPEG).
// Plain QtCore: every call blocks until its ffmpeg process has exited. A test that uses them adds
// ${PROJECT_SOURCE_DIR}/tests/support/AudioFixtures.cpp to its SOURCES.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace AudioFixtures {

struct FFmpegRun {
    int exitCode = -1; // -1 when ffmpeg could not be started or crashed
    QByteArray stdoutBytes;
    QString stderrText;
};

// Runs the test ffmpeg with `arguments` (stdin is the null device).
FFmpegRun runFFmpeg(const QStringList& arguments);

// Writes a mono 1 kHz sine of `seconds` whose sample peak is `peakDBFS` (its integrated loudness is
// about peakDBFS - 3 LUFS). `extraArguments` go just before the path (codec options, extra inputs
// and -map are not needed for plain files: the container follows the extension).
bool makeTone(const QString& path, double seconds, double peakDBFS, int sampleRate = 48000,
              const QStringList& extraArguments = {});

// Writes whatever the lavfi source description `source` produces (e.g. an aevalsrc expression).
bool makeFromLavfi(const QString& path, const QString& source, const QStringList& extraArguments = {});

struct Measurement {
    double integratedLUFS = 0;
    double truePeakDBTP = 0;
    double loudnessRangeLU = 0;
    int sampleRate = 0; // of the first audio stream
};

// Measures a file with ffmpeg's ebur128 filter (peak=true); absent when ffmpeg fails or prints no summary.
// `audioTrack` counts the file's audio streams from 0.
std::optional<Measurement> measure(const QString& path, int audioTrack = 0);

} // namespace AudioFixtures
