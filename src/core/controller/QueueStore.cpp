#include "controller/QueueStore.h"

#include <QSet>

#include <algorithm>

namespace {

// Removing more separate ranges than this at once resets the queue instead,
// so a view never replays thousands of row removals.
constexpr int maxRemovalRanges = 64;

QString folderOf(const QString& relativePath)
{
    // "Album/CD1/a.wav" gives "Album/CD1"; a bare file name gives an empty string.
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

} // namespace

const AudioFileItem* QueueStore::item(const QUuid& id) const
{
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_items.at(row);
}

qint64 QueueStore::folderCount() const
{
    QSet<QString> folders;
    for (const AudioFileItem& entry : m_items) {
        // A file found in a folder counts that folder, a flat one too; one given alone counts none.
        const QString folder =
            entry.fromFolder ? entry.sourceURL.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toLocalFile()
                             : folderOf(entry.relativePath);
        if (!folder.isEmpty()) {
            folders.insert(folder);
        }
    }
    return folders.size();
}

void QueueStore::append(QList<AudioFileItem> items)
{
    if (items.isEmpty()) {
        return;
    }
    const int first = static_cast<int>(m_items.size());
    const int last = first + static_cast<int>(items.size()) - 1;
    Q_EMIT itemsAboutToBeAppended(first, last);
    if (m_items.isEmpty()) {
        m_items = std::move(items);
    } else {
        m_items.append(std::move(items));
    }
    for (int row = first; row <= last; ++row) {
        m_rowOfID.insert(m_items.at(row).id, row);
    }
    Q_EMIT itemsAppended(first, last);
    Q_EMIT changed();
}

void QueueStore::removeWhere(const std::function<bool(const AudioFileItem&)>& predicate)
{
    // Contiguous ranges of matching rows, last first so earlier rows keep their numbers.
    QList<std::pair<int, int>> ranges;
    for (int row = static_cast<int>(m_items.size()) - 1; row >= 0; --row) {
        if (!predicate(m_items.at(row))) {
            continue;
        }
        // Rows are visited downwards, so a match just below the open range extends its start: rows
        // 2, 3 and 7 give 7–7, then 2–3.
        if (!ranges.isEmpty() && ranges.last().first == row + 1) {
            ranges.last().first = row;
        } else {
            ranges.append({row, row});
        }
    }
    if (ranges.isEmpty()) {
        return;
    }
    if (ranges.size() > maxRemovalRanges) {
        QList<AudioFileItem> kept;
        kept.reserve(m_items.size());
        // Asks the predicate about the rows a second time, so it must give the same answers as
        // before.
        std::copy_if(m_items.cbegin(), m_items.cend(), std::back_inserter(kept),
                     [&predicate](const AudioFileItem& entry) { return !predicate(entry); });
        reset(kept);
        return;
    }
    for (const auto& [first, last] : ranges) {
        Q_EMIT itemsAboutToBeRemoved(first, last);
        m_items.remove(first, last - first + 1);
        // Done for each range, so that rowOf is right for slots on itemsRemoved.
        rebuildRowIndex();
        Q_EMIT itemsRemoved(first, last);
    }
    Q_EMIT changed();
}

void QueueStore::reset(const QList<AudioFileItem>& items)
{
    Q_EMIT aboutToBeReset();
    m_items = items;
    rebuildRowIndex();
    Q_EMIT wasReset();
    Q_EMIT changed();
}

void QueueStore::rebuildRowIndex()
{
    m_rowOfID.clear();
    m_rowOfID.reserve(m_items.size());
    for (int row = 0; row < m_items.size(); ++row) {
        m_rowOfID.insert(m_items.at(row).id, row);
    }
}

void QueueStore::mutate(const QUuid& id, const std::function<void(AudioFileItem&)>& change)
{
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    const AudioFileItem before = m_items.at(row);
    // `change` must keep the id, since the index is not updated here, and must not add or remove
    // rows while it holds this reference.
    change(m_items[row]);
    if (!(m_items.at(row) == before)) {
        Q_EMIT itemChanged(row);
    }
}

void QueueStore::update(const QUuid& id, const std::function<void(AudioFileItem&)>& change)
{
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    change(m_items[row]);
    Q_EMIT itemChanged(row);
}
