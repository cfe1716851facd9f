#include "loudness/JobPlanner.h"

#include "files/FilePaths.h"

#include <QSet>

QList<JobPlanner::Job> JobPlanner::plan(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                                        const ProcessingSettings& settings, const QUrl& outputRoot,
                                        const OutputPathResolving& paths)
{
    const QSet<QUuid> targets(targetIDs.cbegin(), targetIDs.cend());
    // One set of reservations for the whole run, filled in queue order.
    OutputReservations reserved;
    QList<Job> jobs;
    for (const AudioFileItem& item : queue) {
        if (!targets.contains(item.id)) {
            continue;
        }
        const OutputEncoding encoding =
            OutputEncoding::resolve(item.sourceFormat, settings.outputFormatMode, settings.bitDepth,
                                    FilePaths::extension(item.sourceURL.fileName()));
        const QUrl destination = paths.destinationURL(item, outputRoot, encoding.fileExtension, settings, reserved);
        jobs.append({item, encoding, destination});
    }
    return jobs;
}
