#include "cli/DryRunPlan.h"

#include <QSet>

namespace {

QString pathExtension(const QUrl& url)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

DryRunPlan DryRunPlan::compute(const QList<AudioFileItem>& queue, const ProcessingSettings& settings,
                               const QUrl& outputRoot, const OutputPathResolving& paths)
{
    DryRunPlan result;
    // One reserved set in queue order: the earlier item keeps the plain name, as in a run.
    QSet<QString> reserved;
    for (const AudioFileItem& item : queue) {
        Entry entry;
        entry.item = item;
        entry.encoding = OutputEncoding::resolve(item.sourceFormat, settings.outputFormatMode, settings.bitDepth,
                                                 pathExtension(item.sourceURL));
        entry.destination = paths.destinationURL(item, outputRoot, entry.encoding.fileExtension, settings, reserved);
        if (settings.normalizeLoudness && item.measurement) {
            entry.plan =
                NormalizationPlan::compute(*item.measurement, settings.effectiveTargetLUFS(), settings.truePeakCeiling);
        }
        result.entries.append(entry);
    }
    return result;
}
