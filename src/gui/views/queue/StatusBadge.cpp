#include "StatusBadge.h"

#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVBadge.h"
#include "theme/controls/SpinningIcon.h"
#include "theme/style/SVTheme.h"

#include <QPainter>
#include <QVariantAnimation>

using Kind = ProcessingStatus::Kind;

namespace {
// Spinning badges reserve the icon's place with a stand-in symbol and draw the
// turning icon over it.
const QString spinSymbol = QStringLiteral("arrow.triangle.2.circlepath");
} // namespace

StatusBadge::StatusBadge(const ProcessingStatus& status, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(SpinningIcon::periodMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void StatusBadge::setStatus(const ProcessingStatus& status)
{
    m_status = status;
    updateGeometry();
    updateAnimation();
    update();
}

QSize StatusBadge::sizeHint() const
{
    return sizeFor(m_status.kind());
}

QString StatusBadge::label(Kind kind)
{
    switch (kind) {
    case Kind::ready:
        return LanguageManager::pick(QStringLiteral("Ready"), QStringLiteral("Готов"));
    case Kind::analyzing:
        return LanguageManager::pick(QStringLiteral("Analyzing"), QStringLiteral("Анализ"));
    case Kind::processing:
        return LanguageManager::pick(QStringLiteral("Processing"), QStringLiteral("Обработка"));
    case Kind::done:
        return LanguageManager::pick(QStringLiteral("Done"), QStringLiteral("Готово"));
    case Kind::warning:
        return LanguageManager::pick(QStringLiteral("Warning"), QStringLiteral("Внимание"));
    case Kind::failed:
        return LanguageManager::pick(QStringLiteral("Failed"), QStringLiteral("Ошибка"));
    case Kind::cancelled:
        return LanguageManager::pick(QStringLiteral("Cancelled"), QStringLiteral("Отменено"));
    }
    return {};
}

QColor StatusBadge::tint(Kind kind)
{
    switch (kind) {
    case Kind::ready:
        return SVTheme::muted();
    case Kind::analyzing:
    case Kind::processing:
        return SVTheme::gold();
    case Kind::done:
        return SVTheme::success();
    case Kind::warning:
        return SVTheme::warning();
    case Kind::failed:
        return SVTheme::error();
    case Kind::cancelled:
        return SVTheme::disabled();
    }
    return SVTheme::muted();
}

QString StatusBadge::symbol(Kind kind)
{
    switch (kind) {
    case Kind::ready:
        return QStringLiteral("circle");
    case Kind::done:
        return QStringLiteral("checkmark");
    case Kind::warning:
        return QStringLiteral("exclamationmark.triangle");
    case Kind::failed:
    case Kind::cancelled:
        return QStringLiteral("xmark");
    case Kind::analyzing:
    case Kind::processing:
        return {};
    }
    return {};
}

bool StatusBadge::spins(Kind kind)
{
    return kind == Kind::analyzing || kind == Kind::processing;
}

QSize StatusBadge::sizeFor(Kind kind)
{
    return SVBadge::sizeFor(label(kind), true);
}

void StatusBadge::paint(QPainter* painter, const QPoint& origin, Kind kind, qreal spinAngle)
{
    if (spins(kind)) {
        SVBadge::paint(painter, origin, label(kind), tint(kind), spinSymbol, spinAngle);
    } else {
        SVBadge::paint(painter, origin, label(kind), tint(kind), symbol(kind));
    }
}

QSize StatusBadge::waitingSize()
{
    return SVBadge::sizeFor(L::waitingForAnalysis(), true);
}

void StatusBadge::paintWaiting(QPainter* painter, const QPoint& origin)
{
    SVBadge::paint(painter, origin, L::waitingForAnalysis(), SVTheme::muted(), QStringLiteral("circle"));
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(&painter, QPoint(0, 0), m_status.kind(), m_angle);
}

void StatusBadge::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void StatusBadge::hideEvent(QHideEvent* event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void StatusBadge::updateAnimation()
{
    if (spins(m_status.kind()) && isVisible()) {
        if (m_animation->state() != QAbstractAnimation::Running) {
            m_angle = 0;
            m_animation->start();
        }
    } else {
        m_animation->stop();
    }
}
