#pragma once

#include <QPixmap>

class QWidget;

// The change from one screen to the next: the old one's picture fades out over the new one as
// the new one fades in.
namespace ScreenFade {
constexpr int durationMs = 200;
// Over `host`, which holds `incoming` already shown; `outgoing` is the old screen's picture.
void crossFade(QWidget* host, const QPixmap& outgoing, QWidget* incoming);
} // namespace ScreenFade
