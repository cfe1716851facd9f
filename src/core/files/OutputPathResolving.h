#pragma once

#include "files/OutputReservations.h"
#include "model/AudioFileItem.h"
#include "model/ProcessingSettings.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class OutputPathResolving {
public:
    virtual ~OutputPathResolving() = default;

    // A free destination for the item under `outputRoot`; adds its
    // standardised path to `reserved`, which lives for one run's resolution.
    virtual QUrl destinationURL(const AudioFileItem& item, const QUrl& outputRoot, const QString& fileExtension,
                                const ProcessingSettings& settings, OutputReservations& reserved) const = 0;

    // L::warnInsideSource(), L::warnNotWritable() or nothing.
    virtual std::optional<QString> outputFolderWarning(const QUrl& outputFolder,
                                                       const QList<QUrl>& sourceURLs) const = 0;

    // Whether a run could write into `outputFolder` (or create it in its parent).
    virtual bool canWriteTo(const QUrl& outputFolder) const
    {
        Q_UNUSED(outputFolder);
        return true;
    }
};

using OutputPathResolvingPtr = std::shared_ptr<const OutputPathResolving>;
