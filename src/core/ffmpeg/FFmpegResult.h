#pragma once

#include <QString>

struct FFmpegResult {
    // Exit status, or the signal number when a signal ended the process.
    qint32 exitCode = 0;
    QString stdoutText;
    QString stderrText;
    // A signal, not the process itself, ended it (a kill, a crash).
    bool endedBySignal = false;

    bool operator==(const FFmpegResult&) const = default;
};
