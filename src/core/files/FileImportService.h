/*
 * Builds an import summary from URLs, leaving the listing of a folder's files to the scanner it is
 * given.
 */
#pragma once

#include "files/FileImporting.h"
#include "files/FolderScanning.h"

class FileImportService : public FileImporting {
public:
    explicit FileImportService(FolderScanningPtr folderScanner)
        : m_folderScanner(std::move(folderScanner))
    {
    }

    ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing) const override
    {
        /* With an empty folder name no file counts as an earlier output, so nothing is left out on
           that ground. */
        return importURLs(urls, existing, QString());
    }
    ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing,
                             const QString& excludedFolder) const override;

private:
    FolderScanningPtr m_folderScanner;
};
