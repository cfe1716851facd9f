#pragma once

#include "controller/FilePanelPresenting.h"

// The panels of a run without a window: the destination panel answers with the
// --output folder, the save panel with the --report file; nothing is opened.
class HeadlessFilePanels : public FilePanelPresenting {
public:
    HeadlessFilePanels(std::optional<QUrl> destinationFolder, std::optional<QUrl> reportFile)
        : m_destinationFolder(std::move(destinationFolder))
        , m_reportFile(std::move(reportFile))
    {
    }

    QList<QUrl> presentFilePanel(const QStringList&) override { return {}; }
    QList<QUrl> presentFolderPanel() override { return {}; }
    std::optional<QUrl> presentDestinationFolderPanel() override { return m_destinationFolder; }
    std::optional<QUrl> presentSavePanel(const QString&, const QString&) override { return m_reportFile; }

private:
    std::optional<QUrl> m_destinationFolder;
    std::optional<QUrl> m_reportFile;
};
