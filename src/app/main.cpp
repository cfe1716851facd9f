#include "platform/GuiServices.h"
#include "platform/LauncherEntry.h"
#include "platform/QtTranslations.h"
#include "theme/SVTheme.h"
#include "views/MainWindowView.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora Tools"));
    QApplication::setApplicationName(QStringLiteral("Sonavel"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The installed desktop entry: title bar, task switcher and Wayland show the same name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("sonavel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sonavel.svg")));
    // Always dark, whatever the desktop's theme.
    QApplication::setPalette(SVTheme::darkPalette());

    QtTranslations qtTranslations;
    MainWindowView window(GuiServices::makeDefault());
    window.setLauncherEntry(std::make_unique<LauncherEntry>(QDBusConnection::sessionBus()));
    window.setWindowTitle(QStringLiteral("Sonavel"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.placeWithin(screen->availableGeometry());
    }
    window.show();
    return QApplication::exec();
}
