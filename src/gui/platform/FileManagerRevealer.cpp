#include "platform/FileManagerRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>

FileManagerRevealer::FileManagerRevealer(const QDBusConnection& bus)
    : m_bus(bus)
{
}

void FileManagerRevealer::revealFolder(const QUrl& folderURL)
{
    if (!folderURL.isValid() || !folderURL.isLocalFile()) {
        return;
    }
    const QUrl folder = QUrl::fromLocalFile(QDir::cleanPath(folderURL.toLocalFile()));
    if (!m_bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }

    // No isValid() check on an interface first: a file manager that is not yet
    // running is started by the bus on this very call.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{folder.toString(QUrl::FullyEncoded)} << QString();

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* done) {
        if (done->isError()) {
            QDesktopServices::openUrl(folder);
        }
        done->deleteLater();
    });
}
