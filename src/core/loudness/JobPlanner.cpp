#include "loudness/JobPlanner.h"

#include "files/FilePaths.h"
#include "loudness/AlbumPlanner.h"
#include "loudness/OutputFingerprint.h"

#include <QSet>

QList<JobPlanner::Job> JobPlanner::plan(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                        const ProcessingSettings& settings, const QUrl& outputRoot,
                                        const OutputPathResolving& paths)
{
    const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
    // One set of reservations for the whole run, filled in queue order.
    OutputReservations reserved;
    QList<AudioFileItem> targeted;
    for (const AudioFileItem& item : queue) {
        if (targets.contains(item.id)) {
            targeted.append(item);
        }
    }
    QHash<QString, AlbumGain> albums;
    if (settings.normalizeLoudness && settings.albumMode != AlbumMode::off) {
        albums = AlbumPlanner::plan(targeted, settings);
    }
    QList<Job> jobs;
    for (AudioFileItem& item : targeted) {
        if (const auto album = albums.constFind(AlbumPlanner::albumOf(item, settings.albumMode));
            album != albums.cend()) {
            item.albumGain = *album;
        }
        const OutputEncoding encoding =
            OutputEncoding::resolve(item.sourceFormat, settings.outputFormatMode, settings.bitDepth,
                                    FilePaths::extension(item.sourceURL.fileName()));
        const QUrl destination = paths.destinationURL(item, outputRoot, encoding.fileExtension, settings, reserved);
        std::optional<NormalizationPlan> gainPlan;
        if (settings.normalizeLoudness && item.measurement) {
            gainPlan = NormalizationPlan::of(*item.measurement, settings, item.albumGain);
        }
        jobs.append({item, encoding, destination, OutputFingerprint::of(item, encoding, settings), gainPlan});
    }
    return jobs;
}

QList<JobPlanner::Job> JobPlanner::planTags(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                            const ProcessingSettings& settings)
{
    const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
    QList<AudioFileItem> targeted;
    for (const AudioFileItem& item : queue) {
        if (targets.contains(item.id)) {
            targeted.append(item);
        }
    }
    QHash<QString, AlbumGain> albums;
    if (settings.albumMode != AlbumMode::off) {
        albums = AlbumPlanner::plan(targeted, settings);
    }
    QList<Job> jobs;
    for (AudioFileItem& item : targeted) {
        if (const auto album = albums.constFind(AlbumPlanner::albumOf(item, settings.albumMode));
            album != albums.cend()) {
            item.albumGain = *album;
        }
        jobs.append({item, OutputEncoding{}, item.sourceURL, QString()});
    }
    return jobs;
}
