#include "FilePanelPresenter.h"

#include "text/L.h"
#include "text/LanguageManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QWidget* panelParent()
{
    return QApplication::activeWindow();
}

bool usableExtension(const QString& extension)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]+$"));
    return pattern.match(extension).hasMatch();
}

} // namespace

QString FilePanelPresenter::nameFilter(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions) {
        // An extension no pattern can express is left out.
        if (!usableExtension(extension)) {
            continue;
        }
        patterns.append(QStringLiteral("*.") + extension.toLower());
        patterns.append(QStringLiteral("*.") + extension.toUpper());
    }
    if (patterns.isEmpty()) {
        return {};
    }
    return LanguageManager::pick(QStringLiteral("Audio and video files"), QStringLiteral("Аудио- и видеофайлы")) +
           QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QList<QUrl> FilePanelPresenter::run(QFileDialog& dialog)
{
    // Qt's own panel opens small; a folder of long names needs room. The desktop's panel keeps its size.
    dialog.resize(std::max(dialog.width(), minimumPanelWidth), std::max(dialog.height(), minimumPanelHeight));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedUrls();
}

QList<QUrl> FilePanelPresenter::presentFilePanel(const QStringList& allowedExtensions)
{
    QFileDialog dialog(panelParent(), L::panelSelectFiles());
    dialog.setObjectName(QStringLiteral("filePanel"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Spec files are the only other kind the window opens.
    const QString filter =
        allowedExtensions == QStringList{QStringLiteral("json")} ? L::specFileFilter() : nameFilter(allowedExtensions);
    // With no usable type left the panel still offers no other files.
    dialog.setNameFilter(filter.isEmpty() ? QStringLiteral("(*.)") : filter);
    return run(dialog);
}

QList<QUrl> FilePanelPresenter::presentFolderPanel()
{
    QFileDialog dialog(panelParent(), L::panelSelectFolder());
    dialog.setObjectName(QStringLiteral("folderPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The same kind of panel as for files: the desktop's own where it offers one, Qt's otherwise.
    // Qt's own takes several folders at once.
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
        if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView")) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    return run(dialog);
}

std::optional<QUrl> FilePanelPresenter::presentDestinationFolderPanel()
{
    QFileDialog dialog(panelParent(), L::panelChooseDestination());
    dialog.setObjectName(QStringLiteral("destinationPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own panel takes this button text; the desktop's keeps its own.
    dialog.setLabelText(QFileDialog::Accept,
                        LanguageManager::pick(QStringLiteral("Choose"), QStringLiteral("Выбрать")));
    const QList<QUrl> chosen = run(dialog);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.first();
}

void FilePanelPresenter::prepareSave(QFileDialog& dialog)
{
    dialog.setObjectName(QStringLiteral("savePanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
}

// Opens in the folder of a full path given as the default name, with that name filled in.
std::optional<QUrl> FilePanelPresenter::runSave(QFileDialog& dialog, const QString& defaultName)
{
    const QFileInfo suggested(defaultName);
    if (suggested.isAbsolute()) {
        dialog.setDirectory(suggested.absolutePath());
    }
    dialog.selectFile(defaultName);
    const QList<QUrl> chosen = run(dialog);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.first();
}

std::optional<QUrl> FilePanelPresenter::presentSavePanel(const QString& defaultName, const QString& allowedExtension)
{
    QFileDialog dialog(panelParent());
    prepareSave(dialog);
    if (usableExtension(allowedExtension)) {
        dialog.setNameFilter(allowedExtension.toUpper() + QStringLiteral(" (*.") + allowedExtension.toLower() + u')');
        dialog.setDefaultSuffix(allowedExtension.toLower());
    }
    return runSave(dialog, defaultName);
}

std::optional<QUrl> FilePanelPresenter::presentReportSavePanel(const QString& defaultName, bool offerHTML)
{
    if (!offerHTML) {
        return presentSavePanel(defaultName, QStringLiteral("csv"));
    }
    QFileDialog dialog(panelParent());
    prepareSave(dialog);
    const QString csv = L::reportFileFilterCSV();
    const QString html = L::reportFileFilterHTML();
    dialog.setNameFilters({csv, html});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The type follows the filter: a name typed without an extension gets the chosen one.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, html](const QString& filter) {
        dialog.setDefaultSuffix(filter == html ? QStringLiteral("html") : QStringLiteral("csv"));
        const QString name = QFileInfo(dialog.selectedFiles().value(0)).completeBaseName();
        if (!name.isEmpty()) {
            dialog.selectFile(name + u'.' + dialog.defaultSuffix());
        }
    });
    return runSave(dialog, defaultName);
}
