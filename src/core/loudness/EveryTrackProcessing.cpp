#include "loudness/EveryTrackProcessing.h"

#include "loudness/LoudnessAnalysisService.h"
#include "loudness/VideoProcessing.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// The share of the job's progress that measuring every track takes before the renders.
constexpr double measuringShare = 0.15;

// The codec an audio output of `encoding` holds; Matroska keeps a lossless track lossless.
QString outputCodec(const OutputEncoding& encoding, const QString& sourceCodec)
{
    switch (encoding.container) {
    case EngineContainer::wav:
    case EngineContainer::aiff:
    case EngineContainer::caf:
        return u"pcm"_s;
    case EngineContainer::flac:
        return u"flac"_s;
    case EngineContainer::mp3:
        return u"mp3"_s;
    case EngineContainer::m4a:
        return u"aac"_s;
    case EngineContainer::opus:
        return u"opus"_s;
    case EngineContainer::mka:
        break;
    }
    const bool lossless = sourceCodec.startsWith(u"pcm_"_s) || sourceCodec == u"flac"_s || sourceCodec == u"alac"_s ||
                          sourceCodec == u"wavpack"_s || sourceCodec == u"tta"_s || sourceCodec == u"truehd"_s ||
                          sourceCodec == u"mlp"_s;
    return lossless ? u"flac"_s : u"opus"_s;
}

TrackResult trackOf(const EngineTrack& source, const ProcessingResult& written, const OutputEncoding& encoding)
{
    TrackResult track;
    track.number = source.number;
    track.sourceCodec = source.codec;
    track.codec = outputCodec(encoding, source.codec);
    track.language = source.language;
    track.title = source.title;
    track.channels = source.channels;
    track.originalLUFS = written.originalLUFS;
    track.finalLUFS = written.finalLUFS;
    track.appliedGain = written.appliedGain;
    track.truePeak = written.truePeak;
    track.sourceTruePeak = written.sourceTruePeak;
    track.loudnessRange = written.loudnessRange;
    track.limiterReduction = written.limiterReduction;
    track.peakLimited = written.outcome == ProcessingOutcome::peakLimited;
    track.outputFileName = written.outputFileName;
    return track;
}

// A shortfall of any track shows on the item, as one of an audio file would.
bool fallsShort(ProcessingOutcome outcome)
{
    return outcome == ProcessingOutcome::peakLimited || outcome == ProcessingOutcome::offTarget ||
           outcome == ProcessingOutcome::unmeasurable;
}

} // namespace

Result<ProcessingResult, JobError> EveryTrackProcessing::process(const JobPlanner::Job& job,
                                                                 const ProcessingSettings& settings,
                                                                 const CancellationTokenPtr& cancellation,
                                                                 const JobProgress& progress) const
{
    JobPlanner::Job alone = job;
    alone.everyAudioTrack = false;
    alone.trackOutputs.clear();
    // A video with one audio track is written as "first" writes it.
    if (job.item.measurement && job.item.measurement->tracks.size() == 1) {
        return m_service.process(alone, settings, cancellation, progress);
    }
    const QString sourcePath = QDir::cleanPath(job.item.sourceURL.toLocalFile());
    // Taken before the read, so a change while it is read makes the measurements stale.
    const std::optional<SourceStamp> stamp = SourceStamp::of(sourcePath);
    const auto measured =
        m_engine.measureTracks(sourcePath, settings.dualMono, cancellation,
                               VideoProcessing::bytesProgress(VideoProcessing::share(progress, 0, measuringShare)));
    if (!measured) {
        return measured.error();
    }
    const QList<EngineTrack>& tracks = measured.value().tracks;
    if (tracks.size() <= 1) {
        return m_service.process(alone, settings, cancellation, VideoProcessing::share(progress, measuringShare, 1));
    }
    const double target = settings.effectiveTargetLUFS();
    std::optional<AlbumGain> album;
    if (settings.normalizeLoudness && settings.albumMode != AlbumMode::off) {
        album = VideoProcessing::albumOf(tracks, settings);
    }

    ProcessingResult combined;
    QStringList written;
    const double width = (1.0 - measuringShare) / double(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const EngineTrack& track = tracks.at(i);
        if (cancellation && cancellation->isCancelled()) {
            JobError error = JobError::cancelled();
            error.writtenOutputs = written;
            return error;
        }
        JobPlanner::Job part = alone;
        part.audioTrack = track.number - 1;
        part.item.measurement = VideoProcessing::measurementOf(track, target);
        part.item.measuredStamp = stamp;
        part.item.measuredDualMono = settings.dualMono;
        part.item.albumGain = album;
        part.gainPlan.reset();
        if (settings.normalizeLoudness) {
            part.gainPlan = NormalizationPlan::of(*part.item.measurement, settings, album);
        }
        if (i > 0) {
            part.destination = JobPlanner::trackDestination(job.destination, track.number);
            part.fingerprint = JobPlanner::trackFingerprint(job.fingerprint, track.number);
            part.replacing.reset();
            for (const JobPlanner::Job::TrackOutput& planned : job.trackOutputs) {
                if (planned.track == track.number) {
                    part.destination = planned.destination;
                    part.fingerprint = planned.fingerprint;
                    part.replacing = planned.replacing;
                }
            }
        }
        const auto result = m_service.process(
            part, settings, cancellation, VideoProcessing::share(progress, measuringShare + width * double(i), width));
        if (!result) {
            JobError error = result.error();
            if (error.kind != JobError::Kind::cancelled) {
                error.track = track.number;
            }
            error.writtenOutputs = written;
            return error;
        }
        const ProcessingResult& output = result.value();
        written.append(output.outputFileName);
        if (i == 0) {
            combined = output;
        } else {
            for (const JobWarning& warning : output.warnings) {
                if (!combined.warnings.contains(warning)) {
                    combined.warnings.append(warning);
                }
            }
            if (!fallsShort(combined.outcome) && fallsShort(output.outcome)) {
                combined.outcome = output.outcome;
            }
        }
        combined.tracks.append(trackOf(track, output, job.encoding));
    }
    // The item keeps what this read measured, as if its analysis had given it.
    combined.sourceMeasurement = ProcessingResult::SourceMeasurement{
        LoudnessAnalysisService::measurementOfTracks(measured.value(), target), stamp, settings.dualMono};
    return combined;
}
