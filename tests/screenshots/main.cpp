#include "Screenshots.h"
#include "TestLanguage.h"

#include "theme/style/SVTheme.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(SVTheme::darkPalette());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(folder);
    QTemporaryDir work;
    installTestLanguage(work);

    bool ok = Screenshots::renderWindowStates(folder, work.path());
    ok &= Screenshots::renderRunScreens(folder, work.path());
    ok &= Screenshots::renderPictureScreens(folder, work.path());
    ok &= Screenshots::writeQCReport(folder);
    return ok ? 0 : 1;
}
