#include "files/FolderListings.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Below this many looks into one folder a look per name is cheaper than listing it.
constexpr int looksBeforeListing = 8;

QString looseKey(const QString& name)
{
    // Plain ASCII has one composition and folds to its lower case: the common name costs no normalising.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? name.toLower() : name.normalized(QString::NormalizationForm_D).toCaseFolded();
}

bool entryAt(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

bool FolderListings::list(const QString& folder, Listing& listing)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        // A folder not made yet holds nothing; one that cannot be read keeps being asked name by name.
        return errno == ENOENT || errno == ENOTDIR;
    }
    for (errno = 0; const dirent* entry = ::readdir(dir); errno = 0) {
        const QByteArrayView raw(entry->d_name);
        // ASCII reads the same in any local encoding; another name is checked to come back as it was.
        const bool ascii = std::all_of(raw.cbegin(), raw.cend(), [](char c) { return (c & 0x80) == 0; });
        const QString name = ascii ? QString::fromLatin1(raw) : QFile::decodeName(raw.toByteArray());
        // A name that is not valid in the local encoding matches only loosely, and is then looked at.
        if (ascii || QFile::encodeName(name) == raw) {
            listing.names.insert(name);
        }
        listing.near.insert(looseKey(name));
    }
    // A listing cut short by an error would miss names: then each is looked at.
    const bool whole = errno == 0;
    ::closedir(dir);
    if (!whole) {
        listing.names.clear();
        listing.near.clear();
    }
    return whole;
}

bool FolderListings::isTaken(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return entryAt(path);
    }
    // Names are asked folder by folder: the folder asked last is found again without a look-up.
    const QStringView folderView = slash == 0 ? QStringView(u"/") : QStringView(path).left(slash);
    if (!m_last || m_lastFolder != folderView) {
        m_lastFolder = folderView.toString();
        m_last = &m_folders[m_lastFolder];
    }
    Listing& listing = *m_last;
    if (listing.state == Listing::State::counting && ++listing.looks > looksBeforeListing) {
        listing.state = list(m_lastFolder, listing) ? Listing::State::listed : Listing::State::unlistable;
    }
    if (listing.state != Listing::State::listed) {
        return entryAt(path);
    }
    const QString name = path.mid(slash + 1);
    if (listing.names.contains(name)) {
        return true;
    }
    return listing.near.contains(looseKey(name)) && entryAt(path);
}
