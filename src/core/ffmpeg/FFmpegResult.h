#pragma once

#include <QString>

struct FFmpegResult {
    // Exit status, or the signal number when a signal ended the process.
    qint32 exitCode = 0;
    QString stdoutText;
    QString stderrText;

    bool operator==(const FFmpegResult&) const = default;
};
