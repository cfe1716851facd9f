#pragma once

#include "cli/CliUsageError.h"

#include <QString>

#include <optional>

// The command-line tool's own texts, each in the current language, and the
// way it writes numbers and paths. The --help page's texts are in CliHelpTexts.cpp.
namespace CliTexts {
QString programName();
// The extensions an import takes, as the file panel lists them.
QString inputFormats();

QString usageMessage(const CliUsageError& error);
QString tryHelp();

QString appDescription();
QString inputsArgument();
QString outputOption();
QString presetOption();
QString targetOption();
QString ceilingOption();
QString limitOption();
QString convertOnlyOption();
QString formatOption();
QString bitDepthOption();
QString sampleRateOption();
QString prefixOption();
QString reportOption();
QString checkOption();
QString specOption();
QString listSpecsOption();
// "18 of 20 meet EBU R128"
QString checkSummary(qint64 meeting, qint64 total, const QString& specName);
QString plotOption();
// After the pictures were written to `folder`, and when one could not be.
QString plotsWritten(qsizetype count, const QString& folder);
QString plotFailed(const QString& path);
QString dryRunOption();
QString jobsOption();
QString languageOption();
QString quietOption();
QString albumOption();
QString dualMonoOption();
QString acceptDamagedOption();
QString dropUnsupportedStreamsOption();
QString audioTracksOption();
QString skipExistingOption();
QString jsonOption();
QString tagOption();
QString preserveMtimeOption();
// "album gain +3.2 dB (album -21.2 LUFS)"
QString albumPart(double gain, const std::optional<double>& albumLUFS);
QString helpOption();
QString versionOption();
QString watchOption();
QString listPresetsOption();
QString listFormatsOption();
// Said once when a watch starts, and when the system refuses to report changes.
QString watching(qsizetype folders, const QString& outputFolder);
QString watchFailed(const QString& reason);
QString helpEpilogue();

QString prefixAllowed();
QString formatsAllowed();
QString bitDepthAllowed();

QString outputFolderFailed(const QString& path, const QString& reason);
QString interrupted(qint64 rendered, qint64 total);
QString interruptedAnalysis(qint64 measured, qint64 total);
QString dryRunNothingWritten();
QString reportWritten(const QString& path);
QString noReport();
// Said once when the open-file limit holds the run below the jobs asked for.
QString jobsCapped(int requested, int allowed);
// The run stops: memory, or a thread, could not be had; or something failed that nothing caught.
QString outOfMemory();
QString threadFailed();
QString internalError();
QString statusDone();
QString statusConverted();
QString statusPeakLimited();
// An album track, placed by its album's gain.
QString statusAlbum();
QString gain(double decibels);
QString conversionOnly();

// "-23.0 LUFS", "+3.5 dB", "-1.0 dBTP": rounded as the report rounds (NumberText).
QString lufs(double value);
QString decibels(double value);
QString dbtp(double value);
QString lufsOrDash(const std::optional<double>& value);

// Relative to the working folder when inside it, else absolute.
QString displayPath(const QString& absolutePath);
// The same for a working folder the caller asked for once, clean: lines for thousands of files.
QString displayPath(const QString& absolutePath, const QString& workingFolder);
// One line: the translated messages carry a line break between their sentences.
QString oneLine(const QString& text);
// `text` with every control character as "\x1B", as names that are not UTF-8 show their bytes: a file name
// cannot move the cursor, colour the terminal or break a line. With `keepLineEnds`, "\n" stays.
QString escapedControls(const QString& text, bool keepLineEnds = false);
// The last non-empty line of a failure's technical detail (the engine's or the system's words),
// indented to stand under the failure; empty when there is none.
QString detailLine(const QString& details);
} // namespace CliTexts
