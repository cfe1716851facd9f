#pragma once

#include "TestLanguage.h"

#include "theme/style/SVTheme.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QList>
#include <QUrl>

namespace GuiTestSupport {

// `count` file URLs named take01.wav, take02.wav, … under `folder` (the fake importer never opens them).
inline QList<QUrl> audioURLs(const QString& folder, int count, const QString& extension = QStringLiteral("wav"))
{
    QList<QUrl> urls;
    for (int i = 1; i <= count; ++i) {
        urls.append(
            QUrl::fromLocalFile(folder + QStringLiteral("/take%1.").arg(i, 2, 10, QLatin1Char('0')) + extension));
    }
    return urls;
}

// The interface and fixed fonts taken from Debian's DejaVu files, whatever else is installed, so a
// layout test measures the same text everywhere; false when the files are missing.
inline bool pinTestFonts()
{
    const QString folder = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    QStringList sans;
    QStringList mono;
    for (const QString& file : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")}) {
        sans += QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(folder + file));
    }
    for (const QString& file : {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono-Bold.ttf")}) {
        mono += QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(folder + file));
    }
    if (sans.isEmpty() || mono.isEmpty()) {
        return false;
    }
    QFont interface(sans.first());
    interface.setPixelSize(13);
    QGuiApplication::setFont(interface);
    SVTheme::setMonoFamily(mono.first());
    return true;
}

} // namespace GuiTestSupport
