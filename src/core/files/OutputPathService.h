#pragma once

#include "files/OutputPathResolving.h"

class OutputPathService : public OutputPathResolving {
public:
    QUrl destinationURL(const AudioFileItem& item, const QUrl& outputRoot, const QString& fileExtension,
                        const ProcessingSettings& settings, OutputReservations& reserved) const override;
    std::optional<QString> outputFolderWarning(const QUrl& outputFolder, const QList<QUrl>& sourceURLs) const override;
    bool canWriteTo(const QUrl& outputFolder) const override;
};
