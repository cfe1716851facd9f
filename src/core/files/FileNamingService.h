#pragma once

#include "files/OutputReservations.h"

#include <QSet>
#include <QString>
#include <QUrl>

class FileNamingService {
public:
    // `wanted`, or the first free "name N.ext" from N = 2.
    QUrl uniqueURL(const QUrl& wanted, const QSet<QString>& reserved) const;
    // The same within one run: numbering for a wanted name resumes where it stopped last time.
    QUrl uniqueURL(const QUrl& wanted, OutputReservations& reserved) const;
    // The same for a standardised path.
    QString uniquePath(const QString& wanted, OutputReservations& reserved) const;
};
