#pragma once

#include "window/FolderRevealing.h"

#include <QDBusConnection>

// Shows a folder selected in the desktop's file manager through the
// freedesktop FileManager1 interface, or opens it when no file manager answers.
class FileManagerRevealer : public FolderRevealing {
public:
    explicit FileManagerRevealer(const QDBusConnection& bus = QDBusConnection::sessionBus());

    // Returns at once; the answer is awaited in the event loop.
    void revealFolder(const QUrl& folderURL) override;
    // `failed` runs when neither the file manager nor the desktop's opener shows the folder.
    void revealFolder(const QUrl& folderURL, std::function<void()> failed) override;

private:
    QDBusConnection m_bus;
};
