#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <unordered_map>

// Whether names are taken in the folders one run plans into. A folder asked about often is read with one
// listing, so planning thousands of outputs into it costs no look per candidate name.
class FolderListings {
public:
    FolderListings() = default;
    // A copy keeps the listings, not the pointer to the one asked last.
    FolderListings(const FolderListings& other)
        : m_folders(other.m_folders)
    {
    }
    FolderListings& operator=(const FolderListings& other)
    {
        m_folders = other.m_folders;
        m_lastFolder.clear();
        m_last = nullptr;
        return *this;
    }
    FolderListings(FolderListings&&) = default;
    FolderListings& operator=(FolderListings&&) = default;

    // Whether an entry of any kind (a folder, a dangling link) is at `path`, an absolute, clean path.
    bool isTaken(const QString& path);
    // The same for `name` in `folder` ("/" for the root), asked without the whole path.
    bool isTaken(QStringView folder, const QString& name);

private:
    struct Listing {
        enum class State { counting, listed, unlistable };
        State state = State::counting;
        int looks = 0;
        // The names exactly as the file system has them.
        QSet<QString> names;
        // Loosely keyed (case and composition folded), so a name only a case-insensitive or normalising file
        // system would match is looked at on disk. A name in `names` that is its own key is not repeated here.
        QSet<QString> near;
    };

    static bool list(const QString& folder, Listing& listing);

    // Node-based: a listing stays where it is while others are added.
    std::unordered_map<QString, Listing> m_folders;
    QString m_lastFolder;
    Listing* m_last = nullptr;
};
