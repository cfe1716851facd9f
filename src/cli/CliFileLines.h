#pragma once

#include "cli/CliOptions.h"

#include <QString>
#include <QStringList>

class ConsoleWriter;
struct AudioFileItem;
struct LoudnessTags;

// How the command line names one file and what became of it: its paths, its status and its result line.
class CliFileLines {
public:
    // `outputRoot` is the runner's absolute output folder, set when its run starts.
    CliFileLines(const CliOptions& options, const QString& outputRoot);

    QString sourceText(const AudioFileItem& item) const;
    QString outputPath(const AudioFileItem& item) const;
    QString outputText(const AudioFileItem& item) const;
    // The --json status: done, upToDate, peakLimited, album, unmeasurable, warning, failed.
    QString statusName(const AudioFileItem& item) const;
    QString statusText(const AudioFileItem& item) const;
    QString resultLine(const AudioFileItem& item) const;
    // What a file's tags say, for its console line.
    static QStringList tagParts(const LoudnessTags& tags);
    // A failed file's line and its detail, on standard error (and its --json object).
    void printFailure(ConsoleWriter& console, const AudioFileItem& item) const;

private:
    const CliOptions& m_options;
    const QString& m_outputRoot;
    // The working folder, asked once: the paths in the lines are relative to it.
    QString m_here;
};
