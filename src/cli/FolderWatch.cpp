/*
 * Turns inotify events on folder trees into fileTouched and fileGone signals. start opens a
 * descriptor and watches each tree; a socket notifier then calls readEvents, which finds an
 * event's folder in m_folders by its watch number and appends the file name. An inotify watch
 * covers one folder without its sub-folders, so watchTree registers them one by one and runs again
 * for folders that appear later.
 */
#include "cli/FolderWatch.h"

#include <QDirIterator>
#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t folderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                  IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR;

} // namespace

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
{
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool FolderWatch::start(const QStringList& folders)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    m_roots = folders;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    for (const QString& folder : folders) {
        watchTree(folder);
    }
    return true;
}

void FolderWatch::watchTree(const QString& folder)
{
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), folderEvents);
    if (wd >= 0) {
        // Adding a watch for a folder already watched returns its existing number, so after a move
        // within the tree this insert replaces the old path.
        m_folders.insert(wd, folder);
    }
    QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString path = folders.next();
        const int sub = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), folderEvents);
        if (sub >= 0) {
            m_folders.insert(sub, path);
        }
    }
}

void FolderWatch::rescan()
{
    for (const QString& root : std::as_const(m_roots)) {
        QDirIterator files(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            Q_EMIT fileTouched(files.next());
        }
    }
}

void FolderWatch::readEvents()
{
    // The kernel puts only whole events into the buffer, so none is split between two reads. The
    // alignment is what permits the cast to inotify_event below.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    bool overflowed = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer.data(), buffer.size());
        // The descriptor is non-blocking: an empty queue gives -1 and ends the loop instead of
        // stalling the event loop.
        if (length <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // len is the size of the padded name after the header, 0 without one. The offset moves
            // on before any continue below, or the loop would never end.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow event belongs to no watch, so it must be caught before the folder
            // lookup. The rescan waits until the queue is drained.
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            // Sent when a watch has ended, for example because its folder was deleted; its number
            // no longer stands for a path.
            if (event->mask & IN_IGNORED) {
                m_folders.remove(event->wd);
                continue;
            }
            const auto folder = m_folders.constFind(event->wd);
            // Without a name the event is about the watched folder itself, not a file in it.
            if (folder == m_folders.cend() || event->len == 0) {
                continue;
            }
            const QString path = *folder + u'/' + QFile::decodeName(event->name);
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    // Files can land in a new folder before its watch exists: report what it holds now.
                    watchTree(path);
                    QDirIterator files(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
                    while (files.hasNext()) {
                        Q_EMIT fileTouched(files.next());
                    }
                }
                continue;
            }
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                Q_EMIT fileGone(path);
            } else {
                Q_EMIT fileTouched(path);
            }
        }
    }
    // Events were lost: what is there now is all that can be known.
    if (overflowed) {
        rescan();
    }
}
