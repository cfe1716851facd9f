#include "controller/BuildInfo.h"
#include "platform/GuiServices.h"
#include "platform/LauncherEntry.h"
#include "platform/QtTranslations.h"
#include "text/L.h"
#include "theme/style/SVTheme.h"
#include "views/main/MainWindowView.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Answered before the window's application object exists, so they work without a display.
std::optional<int> answerCommandLine(int argc, char* argv[])
{
    // The first argument that matches decides, so "--help --version" prints the help. Other
    // arguments are passed over.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0) {
            const QString line = QStringLiteral("sonavel ") + BuildInfo::appVersion() + QStringLiteral(" (") +
                                 BuildInfo::buildNumber() + QStringLiteral(")\n");
            std::fputs(line.toUtf8().constData(), stdout);
            return 0;
        }
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(L::windowHelp().toUtf8().constData(), stdout);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora Tools"));
    QCoreApplication::setApplicationName(QStringLiteral("Sonavel"));
    if (const std::optional<int> status = answerCommandLine(argc, argv)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The installed desktop entry: title bar, task switcher and Wayland show the same name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.sonavel.Sonavel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sonavel.svg")));
    // Always dark, whatever the desktop's theme.
    QApplication::setPalette(SVTheme::darkPalette());

    QtTranslations qtTranslations;
    MainWindowView window(GuiServices::makeDefault(), GuiServices::makeWindowServices());
    window.setLauncherEntry(std::make_unique<LauncherEntry>(QDBusConnection::sessionBus()));
    window.setWindowTitle(QStringLiteral("Sonavel"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.placeWithin(screen->availableGeometry());
    }
    window.show();
    return QApplication::exec();
}
