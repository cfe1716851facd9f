#pragma once

#include "model/AudioFileItem.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

// The batch at a glance: one dot per measured file, its integrated loudness across and its loudness
// range up, the target as a line; peak-limited and failed files marked. Clicking a dot asks for its sheet;
// the arrow keys walk the dots from quiet to loud and Return opens the one reached.
class BatchOverviewView : public QWidget {
    Q_OBJECT

public:
    enum class Mark { measured, reached, peakLimited, failed };
    struct Entry {
        QUuid id;
        QString fileName;
        double integrated = 0;    // LUFS
        double loudnessRange = 0; // LU
        Mark mark = Mark::measured;

        bool operator==(const Entry&) const = default;
    };
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 200;

    explicit BatchOverviewView(QWidget* parent = nullptr);

    // The measured files among `items`, marked by how their render went.
    static QList<Entry> entriesFor(const QList<AudioFileItem>& items);

    void setEntries(const QList<Entry>& entries, double target);
    const QList<Entry>& entries() const { return m_entries; }
    // Where a file's dot is drawn; absent when it has none.
    std::optional<QPointF> dotCenter(const QUuid& id) const;
    // The file whose dot is under `position`.
    std::optional<QUuid> entryAt(const QPointF& position) const;
    // The plotting area's value at a point (loudness, range), for tests and the pointer's label.
    QPointF valueAt(const QPointF& position) const;
    // The dot the pointer is on or the arrow keys have reached.
    std::optional<QUuid> currentEntry() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void detailsRequested(const QUuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF plotArea() const;
    QPointF pointFor(double integrated, double range) const;
    void fitScale();

    QList<Entry> m_entries;
    double m_target = -23;
    double m_left = -40;
    double m_right = -10;
    double m_top = 12;
    std::optional<QUuid> m_hovered;
};
