#pragma once

#include "controller/FilePanelPresenting.h"

// The panels of a run without a window: the destination panel answers with the
// --output folder; nothing is opened.
class HeadlessFilePanels : public FilePanelPresenting {
public:
    explicit HeadlessFilePanels(std::optional<QUrl> destinationFolder)
        : m_destinationFolder(std::move(destinationFolder))
    {
    }

    QList<QUrl> presentFilePanel(const QStringList&) override { return {}; }
    QList<QUrl> presentFolderPanel() override { return {}; }
    std::optional<QUrl> presentDestinationFolderPanel() override { return m_destinationFolder; }
    std::optional<QUrl> presentSavePanel(const QString&, const QString&) override { return std::nullopt; }

private:
    std::optional<QUrl> m_destinationFolder;
};
