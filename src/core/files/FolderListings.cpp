#include "files/FolderListings.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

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
    // Read whole first, so each set is sized once: an output folder may hold thousands.
    std::vector<std::pair<QString, bool>> entries;
    for (errno = 0; const dirent* entry = ::readdir(dir); errno = 0) {
        const QByteArrayView raw(entry->d_name);
        // ASCII reads the same in any local encoding; another name is checked to come back as it was.
        const bool ascii = std::all_of(raw.cbegin(), raw.cend(), [](char c) { return (c & 0x80) == 0; });
        QString name = ascii ? QString::fromLatin1(raw) : QFile::decodeName(raw.toByteArray());
        // A name that is not valid in the local encoding matches only loosely, and is then looked at.
        const bool exact = ascii || QFile::encodeName(name) == raw;
        entries.emplace_back(std::move(name), exact);
    }
    listing.names.reserve(qsizetype(entries.size()));
    for (const auto& [name, exact] : entries) {
        if (exact) {
            listing.names.insert(name);
        }
        // A name that is its own loose key is found loosely among the exact names (see isTaken).
        QString key = looseKey(name);
        if (!exact || key != name) {
            listing.near.insert(std::move(key));
        }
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
    return isTaken(slash == 0 ? QStringView(u"/") : QStringView(path).left(slash), path.mid(slash + 1));
}

bool FolderListings::isTaken(QStringView folder, const QString& name)
{
    const auto pathOf = [&folder, &name]() -> QString {
        return folder == u"/" ? QString(u'/' + name) : QString(folder.toString() + u'/' + name);
    };
    // Names are asked folder by folder: the folder asked last is found again without a look-up.
    if (!m_last || m_lastFolder != folder) {
        m_lastFolder = folder.toString();
        m_last = &m_folders[m_lastFolder];
    }
    Listing& listing = *m_last;
    if (listing.state == Listing::State::counting && ++listing.looks > looksBeforeListing) {
        listing.state = list(m_lastFolder, listing) ? Listing::State::listed : Listing::State::unlistable;
    }
    if (listing.state != Listing::State::listed) {
        return entryAt(pathOf());
    }
    if (listing.names.contains(name)) {
        return true;
    }
    const QString key = looseKey(name);
    return (listing.near.contains(key) || listing.names.contains(key)) && entryAt(pathOf());
}
