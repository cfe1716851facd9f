// Placeholders until the file services land.
#include "files/CSVReportService.h"
#include "files/FileImportService.h"
#include "files/FileNamingService.h"
#include "files/FolderScanner.h"
#include "files/OutputFolderBookmarkStore.h"
#include "files/OutputPathService.h"

// The URL is ignored and no folder is opened, so the list is empty for every input.
QList<ScannedAudioFile> FolderScanner::scanFolder(const QUrl&) const
{
    return {};
}

ImportSummary FileImportService::importURLs(const QList<QUrl>&, const QList<AudioFileItem>&) const
{
    // A default summary: no items and every count at zero.
    return {};
}

QUrl FileNamingService::uniqueURL(const QUrl& wanted, const QSet<QString>&) const
{
    // The set is not consulted, so two calls with the same `wanted` give the same URL.
    return wanted;
}

QUrl OutputPathService::destinationURL(const AudioFileItem&, const QUrl& outputRoot, const QString&,
                                       const ProcessingSettings&, QSet<QString>&) const
{
    // The root itself comes back, not a path below it, and the set is left unchanged.
    return outputRoot;
}

std::optional<QString> OutputPathService::outputFolderWarning(const QUrl&, const QList<QUrl>&) const
{
    return std::nullopt;
}

std::optional<QUrl> OutputFolderBookmarkStore::restore() const
{
    return std::nullopt;
}

void OutputFolderBookmarkStore::save(const QUrl&) const {}

QString CSVReportService::makeCSV(const QList<ProcessingResult>&) const
{
    return {};
}
