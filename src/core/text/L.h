#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The named texts of the interface, each in the current language. They are defined by area:
// RunTexts, QueueTexts, SettingsTexts, ErrorTexts, DeliveryTexts, TagTexts, and L.cpp for the shared ones.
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
QString engineMissing();
// A verified output further from its plan, or above its ceiling, than the render allows.
QString outputLoudnessOff(double measuredLUFS, double plannedLUFS);
// What a render could not carry over: the source's cover (WAV and CAF hold none), its channels (MP3).
QString coverNotKept();
QString downmixedToStereo();
QString outputPeakOver(double measuredTruePeak, double ceiling);

// Failure messages of one file; `fileName` is its last path component.
QString failedSourceMissing(const QString& fileName);
QString failedSourceUnreadable(const QString& fileName);
QString failedUnsupportedCodec(const QString& fileName);
QString failedReadOnlyDisk(const QString& fileName);
QString failedNameTooLong(const QString& fileName);
QString allowedRange(double minimum, double maximum, const QString& unit);
QString stopProcessingAndQuit();
QString stopAndQuit();
QString keepProcessing();
QString reportSaved();
// A report that could not be written, and why.
QString reportNotSaved(const QString& reason);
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
// `sonavel --help`: the window's few options.
QString windowHelp();

// Verdicts that follow the measured output, and their counts.
QString peakLimitedWarning(double target);
QString tooQuietToMeasure();
QString albumTracksCount(qint64 n);
QString offTargetCount(qint64 n);
QString unmeasurableCount(qint64 n);
// Sub-folders an import could not open, named after the colon.
QString unreadableFolders(const QStringList& folders);
// Files given by name that an earlier run wrote into the output folder, named after the colon.
QString earlierOutputsLeftOut(const QStringList& names);
// A file another process on the same output folder is rendering now, and how many were.
QString renderedElsewhere();
QString renderedElsewhereCount(qint64 n);
// The output folder's record of earlier runs cannot be read, or this run's could not be written.
QString runRecordUnreadable(const QString& path, const QString& reason);
QString runRecordNotWritten(const QString& reason);
// An output whose numbered name had to be cut to fit.
QString nameShortened(const QString& fileName);

// Delivery targets. A missed rule: "integrated -22.2 LUFS (target -23.0 ±0.5)", "true peak -0.1 dBTP (max -1.0)".
QString specIntegratedMissed(double value, double target, double tolerance);
QString specTruePeakOver(double value, double maximum);
QString specShortTermOver(double value, double maximum);
QString specMomentaryOver(double value, double maximum);
QString specRangeMissed(double value, std::optional<double> minimum, std::optional<double> maximum);
QString specSampleRateMissed(qint64 value, qint64 wanted);
QString specChannelsMissed(qint64 value, qint64 wanted);
// A delivery target's rules: "integrated -23.0 LUFS ±0.5 LU", "true peak ≤ -1.0 dBTP".
QString specIntegratedRule(double target, double tolerance);
QString specTruePeakRule(double maximum);
QString specShortTermRule(double maximum);
QString specMomentaryRule(double maximum);
QString specRangeRule(std::optional<double> minimum, std::optional<double> maximum);
QString specSampleRateRule(qint64 rate);
QString specChannelsRule(qint64 channels);
// "18 of 20 meet EBU R128"
QString meetSpec(qint64 meeting, qint64 total, const QString& specName);
QString deliverTo();
QString noDeliverySpec();
QString loadSpecFile();
QString specFileFilter();
// Why a target file was not taken; `field` as the file spells it.
QString specFileUnreadable(const QString& reason);
QString specFileNotJson(const QString& reason);
QString specFileNotObject();
QString specFileMissingField(const QString& field);
QString specFileWrongType(const QString& field);
QString specFileOutOfRange(const QString& field);
QString specFileUnknownField(const QString& field);
QString maxMomentary();
QString maxShortTerm();
// The QC report.
QString qcReportTitle();
QString qcSpec();
QString qcSourceDocument();
QString qcFile();
QString qcVerdict();
QString qcPass();
QString qcFail();
QString qcNotMeasured();
QString qcNoSpec();
// "Sonavel 0.1.0 · 2026-12-18 23:50"
QString qcGenerated(const QString& version, const QString& date);
QString reportFileFilterCSV();
QString reportFileFilterHTML();
// `value` with `decimals` places and the current language's decimal mark (a comma in Russian).
QString decimal(double value, int decimals);
// Why Process waits on a number field whose text is no value in its range.
QString fixTarget(double minimum, double maximum);
QString fixCeiling(double minimum, double maximum);
QString targetLoudness();
// The settings panels' summary line and its tooltips.
QString settings();
QString showSettings();
QString hideSettings();
QString loudnessUnchanged();
// A source's channels as the queue shows them: "mono", "stereo", "6 ch".
QString channels(int count);
// The queue's loudness column: the sources' measurements, or the outputs'.
QString loudnessColumn(bool output);
QString waitingForAnalysis();
QString peakLimitedStatus();
// The report's suggested file name.
QString reportFileName();
QString decibels(double value, bool withSign);
QString cancelledCount(qint64 n);

// What a damaged source, a hostile folder or a failing engine did to one file.
// A time in a file as m:ss (h:mm:ss past an hour), with `decimals` digits of the second.
QString playTime(double seconds, int decimals = 0);
QString fileEndsEarly(double endsAtSeconds, double promisedSeconds);
// `stretches`: where the undecodable packets lie, in seconds.
QString undecodableStretches(const QList<std::pair<double, double>>& stretches);
QString renderedDespiteDamage(const QList<std::pair<double, double>>& stretches);
QString notSupportedAudioFile();
QString outputChangedDuringRender();
QString needsMoreMemory();
QString engineUnresponsive(int seconds);
QString engineEndedBySignal(int signal);
QString acceptDamaged();
QString acceptDamagedHint();
// What the check boxes do and when to use them.
QString albumTip();
QString dualMonoTip();
QString limitPeaksTip();
QString skipUpToDateTip();

// Video files.
// "2 audio tracks", as the queue's format column shows a video.
QString audioTrackCount(int count);
// "Track 2", the report's Track column and the sheet's track lines.
QString trackNumber(int number);
// A track written with the container's stand-in codec: "Track 2 (DTS) written as FLAC".
QString trackWrittenAs(int number, const QString& sourceCodec, const QString& writtenCodec);
// Streams a container refused, left out as asked; each as streamDescription() gives it.
QString streamsLeftOut(const QStringList& streams);
QString streamDescription(int stream, const QString& codec, const QString& type);
QString failedStreamNotKept(const QString& fileName);
// The Format panel's choice for an explicit audio format on a video: its first audio track, or each.
QString audioOfVideoFiles();
QString firstAudioTrack();
QString everyAudioTrack();
// A video written track by track: the track that failed, and the files placed for the ones before it.
QString audioTrackNotWritten(int track);
QString tracksAlreadyWritten(const QStringList& fileNames);
} // namespace L
