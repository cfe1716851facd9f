#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// The run's progress on the dock's icon: GNOME's and KDE's docks read the LauncherEntry signal
// keyed by our desktop entry, a fraction for the bar and a count for the badge.
class LauncherEntry {
public:
    static constexpr const char* interfaceName = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* appURI = "application://io.github.sonavel.Sonavel.desktop";
    static constexpr const char* objectPath = "/com/canonical/unity/launcherentry/sonavel";

    explicit LauncherEntry(QDBusConnection connection);

    // Shows `fraction` (0…1) and `count` files still to go; repeats of what is shown are not sent.
    void show(double fraction, qint64 count);
    // Hides the bar and the badge.
    void clear();
    bool isShowing() const { return m_shown.has_value(); }

private:
    void send(double fraction, bool progressVisible, qint64 count, bool countVisible);

    QDBusConnection m_connection;
    // What was sent last: the fraction in thousandths and the count.
    std::optional<std::pair<int, qint64>> m_shown;
};
