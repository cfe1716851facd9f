#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

class FileNamingService {
public:
    // `wanted`, or the first free "name N.ext" from N = 2.
    QUrl uniqueURL(const QUrl& wanted, const QSet<QString>& reserved) const;
};
