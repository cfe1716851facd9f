#include "loudness/LoudnessTaggingService.h"

#include "loudness/EngineRenderService.h"
#include "loudness/OutputPlacement.h"
#include "model/JobError.h"
#include "model/SourceStamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// ".svtag-" and a UUID and a dash.
constexpr int temporaryPrefixBytes = 7 + 36 + 1;

// Silence measures as minus infinity; such a value leaves its report field absent instead of
// passing an infinity or NaN on.
std::optional<double> finiteOrAbsent(double value)
{
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Converts decibels to the linear amplitude used for peaks in tags: 0 dBTP gives 1.0 and -6 dBTP
// about 0.501. A peak that is not finite becomes 0.
double linearPeak(double truePeakDBTP)
{
    return std::isfinite(truePeakDBTP) ? std::pow(10.0, truePeakDBTP / 20.0) : 0.0;
}

// The value as the tag carries it, so the report says what the file says.
double hundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

JobError tagFailure(const EngineFailure& failure)
{
    if (failure.kind == EngineFailure::Kind::fileFailed) {
        const QString& code = failure.code;
        const QString& text = failure.message;
        if (code == "permissionDenied"_L1) {
            return JobError::tagsNotWritten(TagWriteProblem::notWritable, text);
        }
        if (code == "diskFull"_L1) {
            return JobError::tagsNotWritten(TagWriteProblem::diskFull, text);
        }
        if (code == "readOnlyDisk"_L1) {
            return JobError::tagsNotWritten(TagWriteProblem::readOnlyDisk, text);
        }
        if (code == "unsupportedFormat"_L1) {
            return JobError::tagsNotWritten(TagWriteProblem::unsupportedFormat, text);
        }
        if (code == "audioChanged"_L1) {
            return JobError::tagsNotWritten(TagWriteProblem::audioChanged, text);
        }
        if (code == "other"_L1 || code == "badRequest"_L1) {
            return JobError::tagsNotWritten(TagWriteProblem::other, text);
        }
    }
    return EngineRenderService::failureFor(failure);
}

} // namespace

// The gain is the distance from the measured loudness to the reference: -23 LUFS against a
// reference of -18 gives +5 dB. Album gain and album peak are set together or not at all, which
// process() relies on when it dereferences the peak after testing only the gain.
std::optional<EngineTagSpec> LoudnessTaggingService::specFor(const LoudnessMeasurement& measurement,
                                                             const std::optional<AlbumGain>& album,
                                                             const ProcessingSettings& settings)
{
    if (!std::isfinite(measurement.inputI)) {
        return std::nullopt;
    }
    EngineTagSpec spec;
    spec.referenceLUFS = settings.tagReferenceLUFS();
    spec.trackGainDB = spec.referenceLUFS - measurement.inputI;
    spec.trackPeak = linearPeak(measurement.inputTP);
    if (album && std::isfinite(album->loudness)) {
        spec.albumGainDB = spec.referenceLUFS - album->loudness;
        spec.albumPeak = linearPeak(album->truePeak);
    }
    spec.preserveModificationTime = settings.preserveModificationTime;
    return spec;
}

// The prefix takes 44 bytes, so the original name is cut to what NAME_MAX leaves, or a long but
// valid name would yield a path the file system refuses. A new UUID on each call keeps two runs on
// one file from sharing a copy.
QString LoudnessTaggingService::temporaryPathFor(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(u".svtag-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'-' +
                               OutputPlacement::fittedName(info.fileName(), NAME_MAX - temporaryPrefixBytes));
}

Result<ProcessingResult, JobError> LoudnessTaggingService::process(const JobPlanner::Job& job,
                                                                   const ProcessingSettings& settings,
                                                                   const CancellationTokenPtr& cancellation,
                                                                   const JobProgress& progress) const
{
    const AudioFileItem& item = job.item;
    const QString givenPath = QDir::cleanPath(item.sourceURL.toLocalFile());
    // A link's target is the file tagged; its copy must sit beside the target for the rename.
    const QString path = QFileInfo(givenPath).canonicalFilePath();
    if (path.isEmpty()) {
        return JobError::sourceMissing();
    }

    const bool stale = (item.measuredStamp && SourceStamp::of(path) != item.measuredStamp) ||
                       item.measuredDualMono != settings.dualMono;
    const bool measures = !item.measurement || stale;
    LoudnessMeasurement measurement;
    if (measures) {
        const auto analysis =
            m_analyzer->analyze(item.sourceURL, settings.effectiveTargetLUFS(), AnalysisOptions{settings.dualMono},
                                cancellation, [&progress](double fraction) {
                                    if (progress) {
                                        progress(fraction / 2);
                                    }
                                });
        if (!analysis.isOk()) {
            return analysis.error();
        }
        measurement = analysis.value();
    } else {
        measurement = *item.measurement;
    }
    const std::optional<EngineTagSpec> spec = specFor(measurement, item.albumGain, settings);
    if (!spec) {
        return JobError::tagsNotWritten(TagWriteProblem::silent, QString());
    }

    const QString temporary = temporaryPathFor(path);
    const double start = measures ? 0.5 : 0.0;
    const auto tagged = m_engines->tag({QFile::encodeName(path), QFile::encodeName(temporary), *spec}, cancellation,
                                       [&progress, start](qint64 done, qint64 total) {
                                           if (progress && total > 0) {
                                               progress(start + (1.0 - start) * double(done) / double(total));
                                           }
                                       });
    // An engine killed on cancel, or dead, leaves its copy; the file itself is whole either way.
    QFile::remove(temporary);
    if (!tagged) {
        return tagFailure(tagged.error());
    }

    ProcessingResult result;
    result.sourceFileName = item.sourceURL.fileName();
    result.outputFileName = item.sourceURL.fileName();
    result.outcome = ProcessingOutcome::success;
    result.originalLUFS = finiteOrAbsent(measurement.inputI);
    result.sourceTruePeak = finiteOrAbsent(measurement.inputTP);
    result.loudnessRange = finiteOrAbsent(measurement.inputLRA);
    result.upToDate = tagged.value().upToDate;
    LoudnessTags tags;
    tags.referenceLUFS = spec->referenceLUFS;
    tags.trackGain = hundredths(spec->trackGainDB);
    tags.trackPeak = std::round(spec->trackPeak * 1e6) / 1e6;
    if (spec->albumGainDB) {
        tags.albumGain = hundredths(*spec->albumGainDB);
        tags.albumPeak = std::round(*spec->albumPeak * 1e6) / 1e6;
    }
    const QMap<QString, QString>& fields = tagged.value().fields;
    bool ok = false;
    if (const int r128 = fields.value(u"R128_TRACK_GAIN"_s).toInt(&ok); ok) {
        tags.r128TrackGain = r128;
    }
    if (const int r128 = fields.value(u"R128_ALBUM_GAIN"_s).toInt(&ok); ok) {
        tags.r128AlbumGain = r128;
    }
    tags.otherTags = tagged.value().otherTags;
    tags.inPlace = tagged.value().inPlace;
    result.tags = tags;
    if (item.albumGain) {
        result.album = item.albumGain->album;
        result.albumGain = tags.albumGain;
        result.albumLUFS = finiteOrAbsent(item.albumGain->loudness);
    }
    return result;
}
