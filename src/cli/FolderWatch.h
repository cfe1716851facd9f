#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// The files that appear, change or go under some folders and their sub-folders, from inotify.
// Folders made later are watched too, and what they already hold is reported as it is found.
class FolderWatch : public QObject {
    Q_OBJECT

public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // False when inotify is unavailable; `folders` are absolute and clean.
    bool start(const QStringList& folders);
    // Every file now under the folders, reported through `fileTouched`.
    void rescan();

Q_SIGNALS:
    // Written, created or moved in: a file that may have to be processed once it settles.
    void fileTouched(const QString& path);
    void fileGone(const QString& path);

private:
    void readEvents();
    void watchTree(const QString& folder);

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QStringList m_roots;
    QHash<int, QString> m_folders;
};
