#include "LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

LauncherEntry::LauncherEntry(QDBusConnection connection)
    : m_connection(std::move(connection))
{
}

void LauncherEntry::show(double fraction, qint64 count)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // A thousandth is finer than any dock draws; the engine reports far more often.
    const std::pair<int, qint64> shown{int(std::lround(clamped * 1000)), count};
    if (m_shown == shown) {
        return;
    }
    m_shown = shown;
    send(clamped, true, count, count > 0);
}

void LauncherEntry::clear()
{
    if (!m_shown) {
        return;
    }
    m_shown.reset();
    send(0, false, 0, false);
}

void LauncherEntry::send(double fraction, bool progressVisible, qint64 count, bool countVisible)
{
    if (!m_connection.isConnected()) {
        return;
    }
    QDBusMessage update =
        QDBusMessage::createSignal(QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName), u"Update"_s);
    const QVariantMap properties{{u"progress"_s, fraction},
                                 {u"progress-visible"_s, progressVisible},
                                 {u"count"_s, count},
                                 {u"count-visible"_s, countVisible}};
    update << QString::fromLatin1(appURI) << properties;
    m_connection.send(update);
}
