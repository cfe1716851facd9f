#include "loudness/VideoProcessing.h"

#include "loudness/NormalizationPlan.h"
#include "loudness/meter/GatedBlockHistogram.h"

#include <QFile>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::optional<double> finiteOrAbsent(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

const EngineTrack* trackAt(const QList<EngineTrack>& tracks, int stream)
{
    for (const EngineTrack& track : tracks) {
        if (track.stream == stream) {
            return &track;
        }
    }
    return nullptr;
}

} // namespace

LoudnessMeasurement VideoProcessing::measurementOf(const EngineTrack& track, double target)
{
    LoudnessMeasurement measurement;
    measurement.inputI = track.integrated;
    measurement.inputTP = track.truePeak;
    measurement.inputLRA = track.loudnessRange;
    measurement.inputThresh = track.relativeThreshold;
    measurement.targetOffset = std::isfinite(track.integrated) ? target - track.integrated : 0;
    measurement.blockHistogram = track.blockHistogram;
    measurement.momentaryMax = track.momentaryMax;
    measurement.shortTermMax = track.shortTermMax;
    return measurement;
}

std::optional<AlbumGain> VideoProcessing::albumOf(const QList<EngineTrack>& tracks, const ProcessingSettings& settings)
{
    std::vector<GatedBlockHistogram> histograms;
    double peak = -std::numeric_limits<double>::infinity();
    for (const EngineTrack& track : tracks) {
        const QByteArray& bytes = track.blockHistogram;
        auto histogram = GatedBlockHistogram::fromBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        if (histogram) {
            histograms.push_back(std::move(*histogram));
        }
        if (std::isfinite(track.truePeak)) {
            peak = std::max(peak, track.truePeak);
        }
    }
    if (histograms.empty()) {
        return std::nullopt;
    }
    LoudnessMeasurement whole;
    whole.inputI = albumIntegratedLoudness(histograms);
    whole.inputTP = peak;
    const NormalizationPlan plan =
        NormalizationPlan::compute(whole, settings.effectiveTargetLUFS(), settings.truePeakCeiling);
    return AlbumGain{QStringLiteral("."), plan.plannedGain, whole.inputI, whole.inputTP, plan.isPeakLimited};
}

JobProgress VideoProcessing::share(const JobProgress& progress, double from, double width)
{
    if (!progress) {
        return {};
    }
    return [progress, from, width](double fraction) { progress(from + width * fraction); };
}

RenderProgressCallback VideoProcessing::bytesProgress(const JobProgress& progress)
{
    if (!progress) {
        return {};
    }
    return [progress](const EngineProgress& bytes) {
        if (bytes.total > 0) {
            progress(std::clamp(double(bytes.read) / double(bytes.total), 0.0, 1.0));
        }
    };
}

Result<VideoProcessing::Written, JobError>
VideoProcessing::process(const JobPlanner::Job& job, const ProcessingSettings& settings, const QString& partPath,
                         const CancellationTokenPtr& cancellation, const JobProgress& progress) const
{
    const QString sourcePath = job.item.sourceURL.toLocalFile();
    const bool normalizes = settings.normalizeLoudness;
    // Measuring and verifying each read the file once; writing it costs about twice that.
    const JobProgress measuring = share(progress, 0.0, normalizes ? 0.25 : 0.0);
    const JobProgress writing = share(progress, normalizes ? 0.25 : 0.0, normalizes ? 0.5 : 1.0);
    const JobProgress verifying = share(progress, 0.75, 0.25);

    EngineRemuxRequest request{QFile::encodeName(sourcePath),
                               QFile::encodeName(partPath),
                               job.encoding.videoMuxer,
                               {},
                               settings.dropUnsupportedStreams};
    QList<EngineTrack> measured;
    QList<NormalizationPlan> plans;
    std::optional<AlbumGain> album;
    const double target = settings.effectiveTargetLUFS();
    if (normalizes) {
        const auto tracks =
            m_engine.measureTracks(sourcePath, settings.dualMono, cancellation, bytesProgress(measuring));
        if (!tracks) {
            return tracks.error();
        }
        measured = tracks.value().tracks;
        if (measured.isEmpty()) {
            return JobError::unsupportedCodec({});
        }
        if (settings.albumMode != AlbumMode::off) {
            album = albumOf(measured, settings);
        }
        const double allowance = NormalizationPlan::allowanceFor(settings, album);
        for (const EngineTrack& track : measured) {
            const NormalizationPlan plan = NormalizationPlan::of(measurementOf(track, target), settings, album);
            plans.append(plan);
            EngineRemuxTrack remuxTrack{track.stream, plan.isUnmeasurable() ? 0.0 : plan.plannedGain};
            if (allowance > 0 && !plan.isUnmeasurable()) {
                remuxTrack.limiterCeilingDBTP = settings.truePeakCeiling;
                remuxTrack.limiterAllowanceDB = allowance;
            }
            request.tracks.append(remuxTrack);
        }
    }

    auto remuxed = m_engine.remux(request, cancellation, bytesProgress(writing));
    if (!remuxed) {
        QFile::remove(partPath);
        return remuxed.error();
    }
    QList<EngineTrack> output;
    if (normalizes) {
        auto verified = m_engine.measureTracks(partPath, settings.dualMono, cancellation, bytesProgress(verifying));
        if (!verified) {
            QFile::remove(partPath);
            return verified.error();
        }
        output = verified.value().tracks;
        // One correction: every track over the ceiling is written again lower by its overshoot.
        bool corrects = false;
        for (EngineRemuxTrack& track : request.tracks) {
            const EngineTrack* written = trackAt(output, track.stream);
            if (written && std::isfinite(written->truePeak) &&
                written->truePeak > settings.truePeakCeiling + peakTolerance) {
                const double overshoot = written->truePeak - settings.truePeakCeiling;
                if (track.limiterCeilingDBTP) {
                    *track.limiterCeilingDBTP -= overshoot;
                } else {
                    track.gainDB -= overshoot;
                }
                corrects = true;
            }
        }
        if (corrects) {
            QFile::remove(partPath);
            remuxed = m_engine.remux(request, cancellation, {});
            auto again = remuxed ? m_engine.measureTracks(partPath, settings.dualMono, cancellation, {})
                                 : Result<EngineTracks, JobError>(remuxed.error());
            if (!again) {
                QFile::remove(partPath);
                return again.error();
            }
            output = again.value().tracks;
        }
    }
    const EngineRemuxed& file = remuxed.value();

    Written written;
    written.identity.outputDevice = file.outputDevice;
    written.identity.outputInode = file.outputInode;
    ProcessingResult& result = written.result;
    result.sourceFileName = job.item.sourceURL.fileName();
    result.outputFileName = job.destination.fileName();
    result.outcome = album ? ProcessingOutcome::albumTrack : ProcessingOutcome::success;
    if (album) {
        result.album = album->album;
        result.albumGain = album->gain;
        result.albumLUFS = finiteOrAbsent(album->loudness);
    }
    QList<JobWarning> notices;
    for (const EngineRemuxedTrack& track : file.tracks) {
        if (track.skippedPackets > 0) {
            if (!settings.acceptDamaged) {
                QFile::remove(partPath);
                return JobError::undecodableStretches(track.undecodable);
            }
            notices.append(JobWarning::renderedDespiteDamage(track.undecodable));
        }
    }
    for (qsizetype i = 0; i < measured.size(); ++i) {
        const EngineTrack& source = measured.at(i);
        const NormalizationPlan& plan = plans.at(i);
        TrackResult track;
        track.number = source.number;
        track.sourceCodec = source.codec;
        track.codec = source.codec;
        track.language = source.language;
        track.title = source.title;
        track.channels = source.channels;
        track.originalLUFS = finiteOrAbsent(source.integrated);
        track.sourceTruePeak = finiteOrAbsent(source.truePeak);
        track.loudnessRange = finiteOrAbsent(source.loudnessRange);
        track.appliedGain = plan.isUnmeasurable() ? std::nullopt : std::optional<double>(request.tracks.at(i).gainDB);
        track.peakLimited = plan.isPeakLimited;
        for (const EngineRemuxedTrack& remuxedTrack : file.tracks) {
            if (remuxedTrack.stream != source.stream) {
                continue;
            }
            track.codec = remuxedTrack.codec;
            track.channels = remuxedTrack.channels;
            if (remuxedTrack.limiterReductionDB >= 0.05) {
                track.limiterReduction = remuxedTrack.limiterReductionDB;
            }
            if (remuxedTrack.substituted) {
                notices.append(JobWarning::trackWrittenAs(source.number, remuxedTrack.sourceCodec, remuxedTrack.codec));
            }
        }
        if (const EngineTrack* out = trackAt(output, source.stream)) {
            track.finalLUFS = finiteOrAbsent(out->integrated);
            track.truePeak = finiteOrAbsent(out->truePeak);
        }
        if (plan.isPeakLimited && result.outcome == ProcessingOutcome::success) {
            result.outcome = ProcessingOutcome::peakLimited;
            result.warnings = {JobWarning::peakLimited(target)};
        }
        result.tracks.append(track);
    }
    if (!file.dropped.isEmpty()) {
        QList<JobWarning::Stream> streams;
        for (const EngineDroppedStream& stream : file.dropped) {
            streams.append({stream.stream, stream.codec, stream.type});
        }
        notices.append(JobWarning::streamsLeftOut(streams));
    }
    if (!result.tracks.isEmpty()) {
        // The file's own columns describe its first track.
        const TrackResult& first = result.tracks.first();
        result.originalLUFS = first.originalLUFS;
        result.finalLUFS = first.finalLUFS;
        result.measuredLUFS = first.finalLUFS;
        result.truePeak = first.truePeak;
        result.measuredTruePeak = first.truePeak;
        result.appliedGain = first.appliedGain;
        result.sourceTruePeak = first.sourceTruePeak;
        result.loudnessRange = first.loudnessRange;
        result.limiterReduction = first.limiterReduction;
        result.plannedLUFS = finiteOrAbsent(plans.first().plannedLUFS);
        result.plannedTruePeak = finiteOrAbsent(plans.first().plannedTruePeak);
    }
    result.warnings += notices;
    return written;
}
