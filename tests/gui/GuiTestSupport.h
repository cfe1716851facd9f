#pragma once

#include "TestLanguage.h"

#include <QDir>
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

} // namespace GuiTestSupport
