#pragma once

#include "model/JobError.h"

#include <QString>
#include <QStringList>

#include <optional>

// The folder an output goes into, made when missing. A job that fails before it has written anything there
// takes back the folders it made, so a file that could not be read leaves no empty folder behind.
class OutputFolders {
public:
    std::optional<JobError> create(const QString& destinationPath);
    // Removes the folders create() made, innermost first, as long as they are empty.
    void removeCreated() const;

private:
    QStringList m_created;
};
