#include "loudness/JobPlanner.h"

#include "base/FreshMemory.h"
#include "files/FileNamingService.h"
#include "files/FilePaths.h"
#include "loudness/AlbumPlanner.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/OutputFingerprint.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// The targeted items in queue order.
QList<AudioFileItem> targetedItems(const QList<AudioFileItem>& queue, const QSet<QUuid>& targets)
{
    QList<AudioFileItem> targeted;
    targeted.reserve(targets.size());
    for (const AudioFileItem& item : queue) {
        if (targets.contains(item.id)) {
            targeted.append(item);
        }
    }
    return targeted;
}

// Gives `item` its album's gain, when albums are planned and its album has one.
void joinAlbum(AudioFileItem& item, const QHash<QString, AlbumGain>& albums, AlbumMode mode)
{
    if (albums.isEmpty()) {
        return;
    }
    if (const auto album = albums.constFind(AlbumPlanner::albumOf(item, mode)); album != albums.cend()) {
        item.albumGain = *album;
    }
}

// The gain of each album among the targeted items; none when albums are not planned.
QHash<QString, AlbumGain> albumGains(const QList<AudioFileItem>& queue, const QSet<QUuid>& targets,
                                     const ProcessingSettings& settings, bool planAlbums)
{
    if (!planAlbums || settings.albumMode == AlbumMode::off) {
        return {};
    }
    return AlbumPlanner::plan(targetedItems(queue, targets), settings);
}

// The targeted items in queue order, each with its album's gain when albums are planned.
QList<AudioFileItem> targetedWithAlbums(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                        const ProcessingSettings& settings, bool planAlbums)
{
    const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
    const QHash<QString, AlbumGain> albums = albumGains(queue, targets, settings, planAlbums);
    QList<AudioFileItem> targeted = targetedItems(queue, targets);
    for (AudioFileItem& item : targeted) {
        joinAlbum(item, albums, settings.albumMode);
    }
    return targeted;
}

} // namespace

QList<JobPlanner::Job> JobPlanner::plan(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                        const ProcessingSettings& settings, const QUrl& outputRoot,
                                        const OutputPathResolving& paths)
{
    // One set of reservations for the whole run, filled in queue order.
    OutputReservations reserved;
    // The jobs of a run share a few settings texts: each is hashed once. Within a settings text only the
    // encoding and the album's gain vary, and neighbours in the queue mostly share both.
    QHash<QString, QString> fingerprints;
    struct LastFingerprint {
        OutputEncoding encoding;
        std::optional<double> albumGain;
        QString fingerprint;
    };
    std::optional<LastFingerprint> last;
    const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
    const QHash<QString, AlbumGain> albums = albumGains(queue, targets, settings, settings.normalizeLoudness);
    QList<Job> jobs;
    jobs.reserve(targets.size());
    const FreshMemory fresh(jobs.data(), size_t(targets.size()) * sizeof(Job));
    for (const AudioFileItem& queued : queue) {
        if (!targets.contains(queued.id)) {
            continue;
        }
        // Each item is copied once, into its job, and never made fresh first (a fresh item draws an id): a run
        // plans thousands.
        Job& job = jobs.emplace_back(queued);
        joinAlbum(job.item, albums, settings.albumMode);
        const AudioFileItem& item = job.item;
        const OutputEncoding encoding =
            OutputEncoding::resolve(item.sourceFormat, settings.outputFormatMode, settings.bitDepth,
                                    FilePaths::extension(item.sourceURL.fileName()));
        const QUrl destination = paths.destinationURL(item, outputRoot, encoding.fileExtension, settings, reserved);
        std::optional<NormalizationPlan> gainPlan;
        if (settings.normalizeLoudness && item.measurement) {
            gainPlan = NormalizationPlan::of(*item.measurement, settings, item.albumGain);
        }
        const std::optional<double> albumGain =
            item.albumGain ? std::optional(item.albumGain->gain) : std::optional<double>();
        if (!last || !(last->encoding == encoding) || last->albumGain != albumGain) {
            const QString text = OutputFingerprint::canonicalText(item, encoding, settings);
            auto fingerprint = fingerprints.constFind(text);
            if (fingerprint == fingerprints.cend()) {
                fingerprint = fingerprints.insert(text, OutputFingerprint::ofText(text));
            }
            last = LastFingerprint{encoding, albumGain, *fingerprint};
        }
        const QString& fingerprint = last->fingerprint;
        job.encoding = encoding;
        job.destination = destination;
        job.fingerprint = fingerprint;
        job.gainPlan = gainPlan;
        job.everyAudioTrack = writesEveryTrack(job.item, encoding, settings);
        // The tracks after the first get their names now, in queue order as any output, when they are known:
        // each named after the first's file, beside it.
        if (job.everyAudioTrack && job.item.measurement) {
            for (const TrackResult& track : job.item.measurement->tracks) {
                if (track.number < 2) {
                    continue;
                }
                const QUrl trackURL =
                    FileNamingService().uniqueURL(trackDestination(destination, track.number), reserved);
                reserved.reserve(FilePaths::standardized(trackURL));
                job.trackOutputs.append({track.number, trackURL, trackFingerprint(fingerprint, track.number)});
            }
        }
    }
    return jobs;
}

QUrl JobPlanner::trackDestination(const QUrl& firstDestination, int track)
{
    const QFileInfo first(firstDestination.toLocalFile());
    const QString extension = FilePaths::extension(first.fileName());
    const QString tail = u".track"_s + QString::number(track) + (extension.isEmpty() ? QString() : u'.' + extension);
    return QUrl::fromLocalFile(first.dir().filePath(FilePaths::baseName(first.fileName()) + tail));
}

QString JobPlanner::trackFingerprint(const QString& fingerprint, int track)
{
    return OutputFingerprint::ofText(fingerprint + u"|track="_s + QString::number(track));
}

bool JobPlanner::writesEveryTrack(const AudioFileItem& item, const OutputEncoding& encoding,
                                  const ProcessingSettings& settings)
{
    return settings.everyAudioTrack && !settings.writeTags && !encoding.isVideo() &&
           LoudnessAnalysisService::isVideo(item.sourceURL);
}

QList<JobPlanner::Job> JobPlanner::planTags(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                            const ProcessingSettings& settings)
{
    QList<Job> jobs;
    // Passing true plans albums even when normalizeLoudness is off; an albumMode of off still
    // prevents it.
    for (const AudioFileItem& item : targetedWithAlbums(queue, targetIDs, settings, true)) {
        jobs.append({item, OutputEncoding{}, item.sourceURL, QString()});
    }
    return jobs;
}
