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
};

using FileImportingPtr = std::shared_ptr<const FileImporting>;
