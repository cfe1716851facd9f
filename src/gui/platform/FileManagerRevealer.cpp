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
    revealFolder(folderURL, {});
}

void FileManagerRevealer::revealFolder(const QUrl& folderURL, std::function<void()> failed)
{
    if (!folderURL.isValid() || !folderURL.isLocalFile()) {
        if (failed) {
            failed();
        }
        return;
    }
    const QUrl folder = QUrl::fromLocalFile(QDir::cleanPath(folderURL.toLocalFile()));
    auto open = [folder, failed] {
        if (!QDesktopServices::openUrl(folder) && failed) {
            failed();
        }
    };
    if (!m_bus.isConnected()) {
        open();
        return;
    }

    // No isValid() check on an interface first: a file manager that is not yet
    // running is started by the bus on this very call.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{folder.toString(QUrl::FullyEncoded)} << QString();

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [open](QDBusPendingCallWatcher* done) {
        if (done->isError()) {
            open();
        }
        done->deleteLater();
    });
}
