#pragma once

#include "model/AudioFileItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>

// The queue in its order with an id → row index, and the row signals a table
// follows so it never rebuilds for one status.
class QueueStore : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QList<AudioFileItem>& items() const { return m_items; }
    // -1 / nullptr when the item is not in the queue.
    int rowOf(const QUuid& id) const { return m_rowOfID.value(id, -1); }
    const AudioFileItem* item(const QUuid& id) const;
    // Distinct folders the items' relative paths name.
    qint64 folderCount() const;

    void append(QList<AudioFileItem> items);
    void removeWhere(const std::function<bool(const AudioFileItem&)>& predicate);
    void reset(const QList<AudioFileItem>& items);
    // Signals the row only when `change` left the item different.
    void mutate(const QUuid& id, const std::function<void(AudioFileItem&)>& change);
    // As mutate() for a change that always alters the item (a job's answer): no copy is kept to compare with.
    void update(const QUuid& id, const std::function<void(AudioFileItem&)>& change);

Q_SIGNALS:
    void itemsAboutToBeAppended(int first, int last);
    void itemsAppended(int first, int last);
    void itemsAboutToBeRemoved(int first, int last);
    void itemsRemoved(int first, int last);
    void aboutToBeReset();
    void wasReset();
    void itemChanged(int row);
    // After every structural change.
    void changed();

private:
    void rebuildRowIndex();

    QList<AudioFileItem> m_items;
    QHash<QUuid, int> m_rowOfID;
};
