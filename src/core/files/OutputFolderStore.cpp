#include "files/OutputFolderStore.h"

#include "text/UserSettings.h"

#include <QDir>
#include <QFileInfo>

std::optional<QUrl> OutputFolderStore::restore() const
{
    const QVariant value = UserSettings::open(m_settingsFile)->value(m_key);
    // Only bytes are ours; text under the key is someone else's value.
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    const QString path = QString::fromUtf8(value.toByteArray());
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

void OutputFolderStore::save(const QUrl& folderURL) const
{
    const std::unique_ptr<QSettings> settings = UserSettings::open(m_settingsFile);
    const QString path = folderURL.isLocalFile() ? folderURL.toLocalFile() : QString();
    if (path.isEmpty()) {
        // No reference can be made: forget the old folder rather than restore a stale one.
        settings->remove(m_key);
    } else {
        settings->setValue(m_key, QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toUtf8());
    }
    settings->sync();
}
