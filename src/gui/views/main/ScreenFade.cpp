#include "ScreenFade.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>

namespace ScreenFade {

void crossFade(QWidget* host, const QPixmap& outgoing, QWidget* incomingScreen)
{
    auto* ghost = new QLabel(host);
    ghost->setObjectName(QStringLiteral("screenFade"));
    ghost->setPixmap(outgoing);
    ghost->setGeometry(host->rect());
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ghostOpacity = new QGraphicsOpacityEffect(ghost);
    ghost->setGraphicsEffect(ghostOpacity);
    ghost->show();
    ghost->raise();
    auto* incomingOpacity = new QGraphicsOpacityEffect(incomingScreen);
    incomingOpacity->setOpacity(0);
    incomingScreen->setGraphicsEffect(incomingOpacity);
    QPointer<QWidget> incoming = incomingScreen;

    auto* animation = new QVariantAnimation(ghost);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, ghost,
                     [ghostOpacity, incomingOpacity, incoming](const QVariant& value) {
                         ghostOpacity->setOpacity(1.0 - value.toReal());
                         if (incoming) {
                             incomingOpacity->setOpacity(value.toReal());
                         }
                     });
    QObject::connect(animation, &QVariantAnimation::finished, ghost, [ghost, incoming] {
        if (incoming) {
            incoming->setGraphicsEffect(nullptr);
        }
        ghost->deleteLater();
    });
    animation->start();
}

} // namespace ScreenFade
