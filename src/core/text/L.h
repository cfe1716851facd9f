#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The named texts of the interface, each in the current language.
namespace L {
QString appSubtitle();
QString processingComplete();
QString files(qint64 n);
QString filesProcessed(qint64 n);
QString reachedTarget(qint64 n);
QString converted(qint64 n);
QString peakLimited(qint64 n);
QString limitedToTarget(qint64 n);
QString limitPeaks();
// "limiter −4.2 dB": the most a file's limiter took off.
QString limiterTook(double decibels);
QString failedCount(qint64 n);
QString upToDateCount(qint64 n);
// The status of a file the run skipped because its output is up to date.
QString upToDate();
QString revealOutputFolder();
QString processNewFiles();
QString panelSelectFiles();
QString panelSelectFolder();
QString panelChooseDestination();
QString dropHere();
QString filesLoaded(qint64 n);
QString folders(qint64 n);
QString individualFiles();
QString analyzeLoudness();
QString processFiles(qint64 n);
QString filesReady(qint64 n);
QString analyzingProgress(qint64 done, qint64 total);
QString processingProgress(qint64 done, qint64 total);
QString noOutputFolder();
QString added(qint64 n);
QString alreadyInQueue(qint64 n);
QString unsupportedIgnored(qint64 n);
// The three counts above that are not zero, joined by " · "; none when all are.
std::optional<QString> importNotice(qint64 added, qint64 duplicates, qint64 unsupported);
// Supported files left out of an import for their name or path, named after the colon.
QString skippedNames(const QStringList& names);
// The notice above with the skipped files, when there are any, as its last part.
std::optional<QString> importNotice(qint64 added, qint64 duplicates, qint64 unsupported, const QStringList& skipped);
QString normalizeLoudness();
QString keepAlbumLoudness();
QString dualMono();
QString skipUpToDate();
QString albumGain();
QString albumLoudness();
QString truePeakCeiling();
QString noFolderSelected();
QString revealWhenComplete();
QString noFilesInQueue();
QString removeFromQueue();
QString processSelected(qint64 n);
QString ofFiles(qint64 done, qint64 total);
QString warnInsideSource();
QString warnNotWritable();
QString supportMenuItem();
QString supportTitle();
QString supportBody();
QString supportChannelButton();
QString engineStopped();
// A verified output further from its plan, or above its ceiling, than the render allows.
QString outputLoudnessOff(double measuredLUFS, double plannedLUFS);
// What a render could not carry over: the source's cover (WAV and CAF hold none), its channels (MP3).
QString coverNotKept();
QString downmixedToStereo();
QString outputPeakOver(double measuredTruePeak, double ceiling);

// Failure messages of one file; `fileName` is its last path component.
QString failedSourceMissing(const QString& fileName);
QString failedSourceUnreadable(const QString& fileName);
QString failedReadOnlyDisk(const QString& fileName);
QString failedNameTooLong(const QString& fileName);
QString allowedRange(double minimum, double maximum, const QString& unit);
QString stopProcessingAndQuit();
QString stopAndQuit();
QString keepProcessing();
QString reportSaved();
QString revealFailed();
QString processNeedsOutputFolder();
QString processNeedsReadyFiles();
QString processRunInProgress();
QString needsAttention();
QString unreadableFile();
QString measuredLoudness();
QString measuredTruePeak();
QString measuredLoudnessRange();
QString plannedGain();
QString fullPath();

// Tag mode: loudness tags written into the files themselves.
QString renderCopiesMode();
QString writeTagsMode();
QString writeTagsToFiles(qint64 n);
QString tagModeExplanation(double referenceLUFS);
QString keepFileDates();
QString tagConfirmationTitle();
QString tagConfirmation();
QString tagConfirmationAccept();
QString tagsWritten();
QString tagsUpToDate();
QString tagsWrittenCount(qint64 n);
QString trackGainPart(double gain, double peak);
QString albumGainPart(double gain);
QString otherLoudnessTagsKept(const QStringList& names);
QString tagsFileNotWritable(const QString& fileName);
QString tagsDiskFull(const QString& fileName);
QString tagsReadOnlyDisk(const QString& fileName);
QString tagsUnsupportedFormat(const QString& fileName);
QString tagsWouldChangeAudio(const QString& fileName);
QString tagsSilentFile(const QString& fileName);
QString tagsNotWritten(const QString& fileName);
} // namespace L
