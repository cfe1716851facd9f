#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Whether names are taken in the folders one run plans into. A folder asked about often is read with one
// listing, so planning thousands of outputs into it costs no look per candidate name.
class FolderListings {
public:
    // Whether an entry of any kind (a folder, a dangling link) is at `path`, an absolute, clean path.
    bool isTaken(const QString& path);

private:
    struct Listing {
        enum class State { counting, listed, unlistable };
        State state = State::counting;
        int looks = 0;
        // The names exactly as the file system has them.
        QSet<QString> names;
        // Loosely keyed (case and composition folded), so a name only a case-insensitive or normalising file
        // system would match is looked at on disk.
        QSet<QString> near;
    };

    static bool list(const QString& folder, Listing& listing);

    QHash<QString, Listing> m_folders;
};
