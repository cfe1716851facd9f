#include "loudness/LoudnessAnalysisService.h"

#include "loudness/EngineProcessFailure.h"
#include "model/SourceAudioFormat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

LoudnessMeasurement LoudnessAnalysisService::measurementFor(const EngineMeasurement& reading, double target)
{
    // The values are matched by position, so their order must follow the members of
    // LoudnessMeasurement; two swapped doubles would still compile. A target of -14 with an
    // integrated loudness of -20 gives an offset of 6.
    return {reading.integrated,          reading.truePeak,       reading.loudnessRange, reading.relativeThreshold,
            target - reading.integrated, reading.blockHistogram, reading.curve,         reading.momentaryMax,
            reading.shortTermMax,        reading.sampleRate,     reading.channels};
}

std::optional<double> LoudnessAnalysisService::fractionRead(qint64 read, qint64 total)
{
    // Rules out a division by zero and the negative total of an unknown length. Otherwise 25 of
    // 100 frames gives 0.25, and 120 of 100 gives 1.0.
    if (total <= 0 || read < 0) {
        return std::nullopt;
    }
    // A header's length is an estimate; the count may run past it.
    return std::min(1.0, double(read) / double(total));
}

EnginePool::Progress LoudnessAnalysisService::countsFor(const JobProgress& progress)
{
    // Wrapping an empty callback would yield a non-empty one that throws std::bad_function_call at
    // its first count.
    if (!progress) {
        return {};
    }
    // The callback is captured by copy, as the returned function outlives this call and its
    // reference parameter.
    return [progress](qint64 read, qint64 total) {
        if (const auto fraction = fractionRead(read, total)) {
            progress(*fraction);
        }
    };
}

JobError LoudnessAnalysisService::failureFor(const EngineFailure& failure)
{
    if (auto processFailure = engineProcessFailure(failure)) {
        return *processFailure;
    }
    // A file the engine could not read, by the cause it gave; its words are the detail.
    const QString& code = failure.code;
    if (code == "sourceMissing"_L1) {
        return JobError::sourceMissing();
    }
    if (code == "permissionDenied"_L1) {
        return JobError::sourceUnreadable(failure.message);
    }
    if (code == "decoderFailed"_L1 || code == "noAudioStream"_L1) {
        return JobError::unsupportedCodec(failure.message);
    }
    if (code == "outOfMemory"_L1) {
        return JobError::outOfMemory(failure.message);
    }
    return JobError::damagedSource(failure.message);
}

Result<LoudnessMeasurement, JobError> LoudnessAnalysisService::analyze(const QUrl& fileURL, double target,
                                                                       const AnalysisOptions& options,
                                                                       const CancellationTokenPtr& cancellation,
                                                                       const JobProgress& progress) const
{
    if (isVideo(fileURL)) {
        return analyzeTracks(fileURL, target, options, cancellation, progress);
    }
    const auto reading = m_engines->measure({QFile::encodeName(fileURL.toLocalFile()), options.dualMono}, cancellation,
                                            countsFor(progress));
    if (!reading) {
        return failureFor(reading.error());
    }
    return measurementFor(reading.value(), target);
}

bool LoudnessAnalysisService::isVideo(const QUrl& fileURL)
{
    const auto format = SourceAudioFormats::fromRawValue(QFileInfo(fileURL.fileName()).suffix().toLower());
    return format && (*format == SourceAudioFormat::mp4 || *format == SourceAudioFormat::mov ||
                      *format == SourceAudioFormat::mkv || *format == SourceAudioFormat::webm ||
                      *format == SourceAudioFormat::m4v);
}

// Every audio track in one read of the file; the measurement is the first's, with all of them listed.
Result<LoudnessMeasurement, JobError> LoudnessAnalysisService::analyzeTracks(const QUrl& fileURL, double target,
                                                                             const AnalysisOptions& options,
                                                                             const CancellationTokenPtr& cancellation,
                                                                             const JobProgress& progress) const
{
    EnginePool::PassProgress bytes;
    if (progress) {
        bytes = [progress](const EngineProgress& read) {
            if (const auto fraction = fractionRead(read.read, read.total)) {
                progress(*fraction);
            }
        };
    }
    const auto tracks =
        m_engines->tracks({QFile::encodeName(fileURL.toLocalFile()), options.dualMono}, cancellation, bytes);
    if (!tracks) {
        return failureFor(tracks.error());
    }
    if (tracks.value().tracks.isEmpty()) {
        return JobError::unsupportedCodec(u"no audio stream"_s);
    }
    return measurementOfTracks(tracks.value(), target);
}

LoudnessMeasurement LoudnessAnalysisService::measurementOfTracks(const EngineTracks& tracks, double target)
{
    const EngineTrack& first = tracks.tracks.first();
    EngineMeasurement reading{first.integrated,   first.truePeak,       first.loudnessRange, first.relativeThreshold,
                              first.momentaryMax, first.shortTermMax,   first.sampleRate,    first.channels,
                              first.frames,       first.blockHistogram, first.curve};
    LoudnessMeasurement measurement = measurementFor(reading, target);
    for (const EngineTrack& track : tracks.tracks) {
        TrackResult listed;
        listed.number = track.number;
        listed.sourceCodec = track.codec;
        listed.codec = track.codec;
        listed.language = track.language;
        listed.title = track.title;
        listed.channels = track.channels;
        listed.originalLUFS = std::isfinite(track.integrated) ? std::optional(track.integrated) : std::nullopt;
        listed.sourceTruePeak = std::isfinite(track.truePeak) ? std::optional(track.truePeak) : std::nullopt;
        listed.loudnessRange = track.loudnessRange;
        measurement.tracks.append(listed);
    }
    return measurement;
}
