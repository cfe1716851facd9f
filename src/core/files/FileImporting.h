#pragma once

#include "files/ImportSummary.h"

#include <QList>
#include <QUrl>

#include <memory>

class FileImporting {
public:
    virtual ~FileImporting() = default;

    // Expands folders, keeps supported files, skips what `existing` already holds.
    virtual ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing) const = 0;
    // The same, leaving out anything at or below `excludedFolder` (the output root, so a run never
    // imports its own outputs).
    virtual ImportSummary importURLs(const QList<QUrl>& urls, const QList<AudioFileItem>& existing,
                                     const QString& excludedFolder) const
    {
        Q_UNUSED(excludedFolder)
        return importURLs(urls, existing);
    }
};

using FileImportingPtr = std::shared_ptr<const FileImporting>;
