#include "SpinningIcon.h"

#include "theme/style/SVIcon.h"
#include "theme/style/SVTheme.h"

#include <QPainter>
#include <QVariantAnimation>

SpinningIcon::SpinningIcon(QWidget* parent)
    : QWidget(parent)
    , m_tint(SVTheme::muted())
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(periodMs);
    // Linear and repeating without reversing: no pause at the end of a turn.
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_rotation = value.toReal();
        update();
    });
}

void SpinningIcon::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

bool SpinningIcon::isTurning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize SpinningIcon::sizeHint() const
{
    return {iconSize, iconSize};
}

qreal SpinningIcon::angleAt(qint64 elapsedMs)
{
    return 360.0 * static_cast<qreal>(elapsedMs % periodMs) / periodMs;
}

void SpinningIcon::paint(QPainter* painter, const QRectF& rect, const QColor& tint, qreal rotation)
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(rect.center());
    painter->rotate(rotation);
    painter->translate(-rect.center());
    SVIcon::paint(painter, rect, QStringLiteral("arrow.triangle.2.circlepath"), tint);
    painter->restore();
}

void SpinningIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(&painter, QRectF(rect()), m_tint, m_rotation);
}

void SpinningIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_rotation = 0;
    m_animation->start();
}

void SpinningIcon::hideEvent(QHideEvent* event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}
