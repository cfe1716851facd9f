#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// The activity icon: one clockwise turn every 0.9 s at constant speed, from 0
// each time it is shown.
class SpinningIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int periodMs = 900;
    static constexpr int iconSize = 9;

    explicit SpinningIcon(QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    qreal rotation() const { return m_rotation; }
    bool isTurning() const;

    QSize sizeHint() const override;

    // The angle after `elapsedMs` of turning; for views that paint many icons off one clock.
    static qreal angleAt(qint64 elapsedMs);
    static void paint(QPainter* painter, const QRectF& rect, const QColor& tint, qreal rotation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_tint;
    qreal m_rotation = 0;
    QVariantAnimation* m_animation;
};
