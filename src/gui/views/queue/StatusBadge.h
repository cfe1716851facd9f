#pragma once

#include "model/ProcessingStatus.h"

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// The badge of one item's status; analysing and processing carry the spinning icon.
class StatusBadge : public QWidget {
    Q_OBJECT

public:
    explicit StatusBadge(const ProcessingStatus& status = ProcessingStatus::ready(), QWidget* parent = nullptr);

    void setStatus(const ProcessingStatus& status);
    const ProcessingStatus& status() const { return m_status; }

    QSize sizeHint() const override;

    static QString label(ProcessingStatus::Kind kind);
    static QColor tint(ProcessingStatus::Kind kind);
    // The fixed icon; empty for the statuses that spin.
    static QString symbol(ProcessingStatus::Kind kind);
    static bool spins(ProcessingStatus::Kind kind);
    static QSize sizeFor(ProcessingStatus::Kind kind);
    // `spinAngle` turns the icon of the spinning statuses.
    static void paint(QPainter* painter, const QPoint& origin, ProcessingStatus::Kind kind, qreal spinAngle);
    // A file queued for measuring whose job has not started.
    static void paintWaiting(QPainter* painter, const QPoint& origin);
    static QSize waitingSize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    ProcessingStatus m_status;
    qreal m_angle = 0;
    QVariantAnimation* m_animation;
};
