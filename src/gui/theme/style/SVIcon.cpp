#include "SVIcon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Outside any namespace: the resource initialiser is a global symbol.
static bool initSonavelResources()
{
    // The icons live in a static library: pull its resources in explicitly.
    Q_INIT_RESOURCE(sonavel);
    return true;
}

namespace {

void ensureResources()
{
    static const bool loaded = initSonavelResources();
    Q_UNUSED(loaded);
}

QString pathOf(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QSvgRenderer* rendererFor(const QString& name)
{
    ensureResources();
    static QHash<QString, QSvgRenderer*> renderers;
    auto it = renderers.find(name);
    if (it == renderers.end()) {
        it = renderers.insert(name, new QSvgRenderer(pathOf(name)));
    }
    return it.value();
}

} // namespace

QPixmap SVIcon::pixmap(const QString& name, int size, const QColor& tint, qreal devicePixelRatio)
{
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        rendererFor(name)->render(&painter, QRectF(0, 0, pixels, pixels));
        // Keep the icon's shape, take the colour of its place.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon SVIcon::icon(const QString& name, int size, const QColor& tint)
{
    QIcon result;
    result.addPixmap(pixmap(name, size, tint, 1.0));
    result.addPixmap(pixmap(name, size, tint, 2.0));
    return result;
}

void SVIcon::paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& tint)
{
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(name, static_cast<int>(std::ceil(side)), tint, dpr);
    painter->drawPixmap(square, image, QRectF(image.rect()));
}

bool SVIcon::exists(const QString& name)
{
    ensureResources();
    return QFile::exists(pathOf(name));
}
