#include "loudness/JobPlanner.h"

#include "files/FilePaths.h"
#include "loudness/AlbumPlanner.h"
#include "loudness/OutputFingerprint.h"

#include <QHash>
#include <QSet>

namespace {

// The targeted items in queue order, each with its album's gain when albums are planned.
QList<AudioFileItem> targetedWithAlbums(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                        const ProcessingSettings& settings, bool planAlbums)
{
    const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
    QList<AudioFileItem> targeted;
    for (const AudioFileItem& item : queue) {
        if (targets.contains(item.id)) {
            targeted.append(item);
        }
    }
    if (!planAlbums || settings.albumMode == AlbumMode::off) {
        return targeted;
    }
    const QHash<QString, AlbumGain> albums = AlbumPlanner::plan(targeted, settings);
    for (AudioFileItem& item : targeted) {
        if (const auto album = albums.constFind(AlbumPlanner::albumOf(item, settings.albumMode));
            album != albums.cend()) {
            item.albumGain = *album;
        }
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
    QList<AudioFileItem> targeted = targetedWithAlbums(queue, targetIDs, settings, settings.normalizeLoudness);
    QList<Job> jobs;
    jobs.reserve(targeted.size());
    for (AudioFileItem& item : targeted) {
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
        jobs.append({std::move(item), encoding, destination, last->fingerprint, gainPlan});
    }
    return jobs;
}

QList<JobPlanner::Job> JobPlanner::planTags(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                            const ProcessingSettings& settings)
{
    QList<Job> jobs;
    for (const AudioFileItem& item : targetedWithAlbums(queue, targetIDs, settings, true)) {
        jobs.append({item, OutputEncoding{}, item.sourceURL, QString()});
    }
    return jobs;
}
