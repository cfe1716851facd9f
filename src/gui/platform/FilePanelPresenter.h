#pragma once

#include "window/FilePanelPresenting.h"

class QFileDialog;

// The four open and save panels on QFileDialog. Each call builds a fresh
// panel, shows it modally over the active window and returns what was chosen.
class FilePanelPresenter : public FilePanelPresenting {
public:
    QList<QUrl> presentFilePanel(const QStringList& allowedExtensions) override;
    QList<QUrl> presentFolderPanel() override;
    std::optional<QUrl> presentDestinationFolderPanel() override;
    std::optional<QUrl> presentSavePanel(const QString& defaultName, const QString& allowedExtension) override;
    std::optional<QUrl> presentReportSavePanel(const QString& defaultName, bool offerHTML) override;

    // The least size of Qt's own panels, in points.
    static constexpr int minimumPanelWidth = 800;
    static constexpr int minimumPanelHeight = 520;

    // A name filter admitting exactly `extensions` (either case); empty for none.
    static QString nameFilter(const QStringList& extensions);

private:
    static QList<QUrl> run(QFileDialog& dialog);
    static void prepareSave(QFileDialog& dialog);
    static std::optional<QUrl> runSave(QFileDialog& dialog, const QString& defaultName);
};
