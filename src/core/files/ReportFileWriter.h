#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Saves a report's text as UTF-8, replacing the file the user chose only once the new one is whole.
class ReportFileWriter {
public:
    // None when the whole text reached the file; else the file system's reason.
    static std::optional<QString> write(const QUrl& target, const QString& text);
};
