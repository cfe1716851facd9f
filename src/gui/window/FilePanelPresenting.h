#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// The open and save panels; every call blocks the GUI thread until closed.
class FilePanelPresenting {
public:
    virtual ~FilePanelPresenting() = default;

    // Chosen files, empty when cancelled.
    virtual QList<QUrl> presentFilePanel(const QStringList& allowedExtensions) = 0;
    // Chosen folders, empty when cancelled.
    virtual QList<QUrl> presentFolderPanel() = 0;
    virtual std::optional<QUrl> presentDestinationFolderPanel() = 0;
    // `defaultName` is a file name, or a full path whose folder the panel opens in.
    virtual std::optional<QUrl> presentSavePanel(const QString& defaultName, const QString& allowedExtension) = 0;
    // The report's panel: CSV, or with `offerHTML` the HTML QC report too, the type chosen by its filter.
    virtual std::optional<QUrl> presentReportSavePanel(const QString& defaultName, bool offerHTML)
    {
        Q_UNUSED(offerHTML);
        return presentSavePanel(defaultName, QStringLiteral("csv"));
    }
};

using FilePanelPresentingPtr = std::shared_ptr<FilePanelPresenting>;
