#include "views/MainWindowView.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora Tools"));
    QApplication::setApplicationName(QStringLiteral("Sonavel"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    MainWindowView window;
    window.show();
    return QApplication::exec();
}
