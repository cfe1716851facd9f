#include "Screenshots.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace Screenshots {

// A tool, not the application: it may spin the event loop itself.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool save(QWidget* widget, const QString& folder, const QString& name)
{
    waitFor([widget] { return !widget || !widget->findChild<QWidget*>(QStringLiteral("screenFade")); });
    settle();
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    // A hidden widget keeps the geometry of its last layout, or none: its grab is not what a user sees.
    if (widget && !widget->isVisible()) {
        qInfo("FAILED %s: %s is not shown", qPrintable(path), qPrintable(widget->objectName()));
        return false;
    }
    const bool ok = widget && widget->grab().save(path);
    qInfo("%s %s", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace Screenshots
