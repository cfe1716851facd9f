#include "loudness/LoudnessProcessingService.h"

#include "loudness/AudioMetadata.h"
#include "loudness/PrintfNumber.h"
#include "text/L.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cmath>

namespace {

constexpr qint64 fallbackSampleRate = 48000;

std::optional<double> finiteOrAbsent(double value)
{
    if (std::isfinite(value)) {
        return value;
    }
    return std::nullopt;
}

// Plain path comparison after removing "." and ".."; when the destination already exists its
// resolved path is compared as well, so a linked folder cannot lead back onto the source.
bool isSameFile(const QString& sourcePath, const QString& destinationPath)
{
    if (sourcePath == destinationPath) {
        return true;
    }
    const QString canonicalDestination = QFileInfo(destinationPath).canonicalFilePath();
    return !canonicalDestination.isEmpty() && canonicalDestination == QFileInfo(sourcePath).canonicalFilePath();
}

// The LAME encoder refuses any rate outside the MPEG audio set (e.g. 96 kHz masters).
qint64 encodableRate(qint64 rate, const OutputEncoding& encoding)
{
    static const QList<qint64> mpegRates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (encoding.codecArguments.contains(QLatin1String("libmp3lame")) && !mpegRates.contains(rate)) {
        return fallbackSampleRate;
    }
    return rate;
}

qint64 chooseSampleRate(const QUrl& sourceURL, SampleRateMode mode, const OutputEncoding& encoding)
{
    switch (mode) {
    case SampleRateMode::preserveOriginal:
        return encodableRate(AudioMetadata::sampleRate(sourceURL).value_or(fallbackSampleRate), encoding);
    case SampleRateMode::rate44100:
        return 44100;
    case SampleRateMode::rate48000:
        return 48000;
    }
    return fallbackSampleRate;
}

QString peakLimitedWarning(double target)
{
    return QStringLiteral("Target ") + PrintfNumber::fixed(target, 2) +
           QStringLiteral(" → could not reach target without exceeding the true peak ceiling. "
                          "Normalized to the highest safe level.");
}

QString partPathFor(const QString& destinationPath)
{
    const QFileInfo destinationInfo(destinationPath);
    return destinationInfo.dir().filePath(QStringLiteral(".svpart-") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                          QLatin1Char('-') + destinationInfo.fileName());
}

// An analysis failure inside a job: a crashed engine and a cancelled one keep their own meaning.
ProcessingFailure analysisFailure(const AnalysisFailure& failure)
{
    if (const auto* error = std::get_if<LoudnessAnalysisError>(&failure)) {
        if (error->kind == LoudnessAnalysisError::Kind::engineStopped) {
            return ProcessingError::engineStopped();
        }
        if (error->kind == LoudnessAnalysisError::Kind::cancelled) {
            return ProcessingError::cancelled();
        }
    }
    return ProcessingError::analysisFailed(describeAnalysisFailure(failure));
}

} // namespace

QString LoudnessProcessingService::filterText(const NormalizationPlan& plan)
{
    return QStringLiteral("volume=") + PrintfNumber::fixed(plan.plannedGain, 2) + QStringLiteral("dB");
}

QStringList LoudnessProcessingService::renderArguments(const QString& sourcePath, const std::optional<QString>& filter,
                                                       qint64 sampleRate, const OutputEncoding& encoding)
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                          QStringLiteral("-i"), sourcePath};
    if (filter) {
        arguments << QStringLiteral("-af") << *filter;
    }
    arguments << QStringLiteral("-ar") << QString::number(sampleRate);
    arguments << encoding.codecArguments;
    return arguments;
}

Result<ProcessingResult, ProcessingFailure>
LoudnessProcessingService::process(const AudioFileItem& item, const QUrl& destination, const OutputEncoding& encoding,
                                   const ProcessingSettings& settings, const CancellationTokenPtr& cancellation) const
{
    const QString sourcePath = QDir::cleanPath(item.sourceURL.toLocalFile());
    const QString destinationPath = QDir::cleanPath(destination.toLocalFile());
    if (isSameFile(sourcePath, destinationPath)) {
        return ProcessingFailure(ProcessingError::destinationEqualsSource());
    }

    ProcessingResult result;
    result.sourceFileName = item.sourceURL.fileName();
    result.outputFileName = destination.fileName();
    result.outcome = ProcessingOutcome::success;

    std::optional<QString> filter;
    std::optional<NormalizationPlan> plan;
    if (settings.normalizeLoudness) {
        const double target = settings.effectiveTargetLUFS();
        const double ceiling = settings.truePeakCeiling;
        LoudnessMeasurement measurement;
        if (item.measurement) {
            measurement = *item.measurement;
        } else {
            const auto analysis = m_analyzer->analyze(item.sourceURL, target, ceiling, cancellation);
            if (!analysis.isOk()) {
                return analysisFailure(analysis.error());
            }
            measurement = analysis.value();
        }
        if (cancellation && cancellation->isCancelled()) {
            return ProcessingFailure(ProcessingError::cancelled());
        }

        plan = NormalizationPlan::compute(measurement, target, ceiling);
        filter = filterText(*plan);
        result.originalLUFS = finiteOrAbsent(measurement.inputI);
        result.finalLUFS = finiteOrAbsent(plan->plannedLUFS);
        result.appliedGain = plan->plannedGain;
        result.truePeak = finiteOrAbsent(plan->plannedTruePeak);
        result.sourceTruePeak = finiteOrAbsent(measurement.inputTP);
        result.loudnessRange = finiteOrAbsent(measurement.inputLRA);
        if (plan->isPeakLimited) {
            result.outcome = ProcessingOutcome::peakLimited;
            result.warningMessage = peakLimitedWarning(target);
        }
    }

    if (auto error = createParentDirectory(destinationPath)) {
        return ProcessingFailure(*error);
    }
    const qint64 rate = chooseSampleRate(item.sourceURL, settings.sampleRateMode, encoding);
    const QString partPath = partPathFor(destinationPath);
    if (auto failure =
            render(renderArguments(item.sourceURL.toLocalFile(), filter, rate, encoding), partPath, cancellation)) {
        return *failure;
    }
    if (plan && m_verifier) {
        if (auto failure =
                verify(partPath, item.sourceURL.toLocalFile(), rate, encoding, settings, *plan, result, cancellation)) {
            QFile::remove(partPath);
            return *failure;
        }
    }
    if (auto failure = place(partPath, destinationPath)) {
        return *failure;
    }
    return result;
}

std::optional<ProcessingFailure> LoudnessProcessingService::verify(const QString& partPath, const QString& sourcePath,
                                                                   qint64 sampleRate, const OutputEncoding& encoding,
                                                                   const ProcessingSettings& settings,
                                                                   const NormalizationPlan& plan,
                                                                   ProcessingResult& result,
                                                                   const CancellationTokenPtr& cancellation) const
{
    const double ceiling = settings.truePeakCeiling;
    const QUrl partURL = QUrl::fromLocalFile(partPath);
    double plannedLUFS = plan.plannedLUFS;
    LoudnessMeasurement measured;
    for (bool corrected = false;; corrected = true) {
        const auto reading = m_verifier->analyze(partURL, settings.effectiveTargetLUFS(), ceiling, cancellation);
        if (!reading) {
            if (const auto* error = std::get_if<LoudnessAnalysisError>(&reading.error());
                error && error->kind == LoudnessAnalysisError::Kind::unreadable) {
                return ProcessingFailure(ProcessingError::writeFailed(
                    QStringLiteral("The written file could not be read back: ") + error->reason));
            }
            return analysisFailure(reading.error());
        }
        measured = reading.value();
        // The encoder's own overshoot is known only now: take it off the gain, once.
        const double overshoot = measured.inputTP - ceiling;
        if (corrected || !encoding.isLossy() || !std::isfinite(overshoot) || overshoot <= lossyPeakTolerance) {
            break;
        }
        NormalizationPlan lowered = plan;
        lowered.plannedGain = plan.plannedGain - overshoot;
        lowered.plannedLUFS = plan.plannedLUFS - overshoot;
        lowered.plannedTruePeak = ceiling;
        lowered.isPeakLimited = true;
        plannedLUFS = lowered.plannedLUFS;
        if (auto failure = render(renderArguments(sourcePath, filterText(lowered), sampleRate, encoding), partPath,
                                  cancellation)) {
            return failure;
        }
        result.appliedGain = lowered.plannedGain;
        result.finalLUFS = finiteOrAbsent(lowered.plannedLUFS);
        result.truePeak = ceiling;
        result.outcome = ProcessingOutcome::peakLimited;
        result.warningMessage = peakLimitedWarning(settings.effectiveTargetLUFS());
    }

    result.measuredLUFS = finiteOrAbsent(measured.inputI);
    result.measuredTruePeak = finiteOrAbsent(measured.inputTP);
    QStringList shortfalls;
    const double loudnessTolerance = encoding.isLossy() ? lossyLoudnessTolerance : pcmLoudnessTolerance;
    if (std::isfinite(plannedLUFS) && std::isfinite(measured.inputI) &&
        std::abs(measured.inputI - plannedLUFS) > loudnessTolerance) {
        shortfalls.append(L::outputLoudnessOff(measured.inputI, plannedLUFS));
    }
    if (!encoding.isLossy() && std::isfinite(measured.inputTP) && measured.inputTP - ceiling > pcmPeakTolerance) {
        shortfalls.append(L::outputPeakOver(measured.inputTP, ceiling));
    }
    if (!shortfalls.isEmpty()) {
        if (result.warningMessage) {
            shortfalls.prepend(*result.warningMessage);
        }
        result.warningMessage = shortfalls.join(QLatin1Char('\n'));
    }
    return std::nullopt;
}

std::optional<ProcessingFailure> LoudnessProcessingService::render(const QStringList& arguments,
                                                                   const QString& partPath,
                                                                   const CancellationTokenPtr& cancellation) const
{
    const auto run = m_runner->run(arguments + QStringList{partPath}, cancellation);
    if (!run.isOk()) {
        QFile::remove(partPath);
        return ProcessingFailure(run.error());
    }
    // A render that finished while the batch was being cancelled still counts as cancelled.
    if (cancellation && cancellation->isCancelled()) {
        QFile::remove(partPath);
        return ProcessingFailure(ProcessingError::cancelled());
    }
    if (run.value().exitCode != 0) {
        QFile::remove(partPath);
        return ProcessingFailure(ProcessingError::ffmpegFailed(run.value().exitCode, run.value().stderrText));
    }
    // Without a rendered file the old destination must stay where it is.
    if (!QFileInfo::exists(partPath)) {
        return ProcessingFailure(ProcessingError::writeFailed(QStringLiteral("The rendered file was not written")));
    }
    if (m_renderedFileHook) {
        m_renderedFileHook(partPath);
    }
    return std::nullopt;
}

std::optional<ProcessingFailure> LoudnessProcessingService::place(const QString& partPath,
                                                                  const QString& destinationPath)
{
    const QFileInfo existing(destinationPath);
    if (existing.exists() || existing.isSymLink()) {
        QFile old(destinationPath);
        if (!old.remove()) {
            QFile::remove(partPath);
            return ProcessingFailure(ProcessingError::writeFailed(old.errorString()));
        }
    }
    QFile part(partPath);
    if (!part.rename(destinationPath)) {
        QFile::remove(partPath);
        return ProcessingFailure(ProcessingError::writeFailed(part.errorString()));
    }
    return std::nullopt;
}

std::optional<ProcessingError> LoudnessProcessingService::createParentDirectory(const QString& destinationPath)
{
    const QString folder = QFileInfo(destinationPath).absolutePath();
    errno = 0;
    if (QDir().mkpath(folder)) {
        return std::nullopt;
    }
    // mkpath keeps the errno of the mkdir that failed; Qt words it the way QFile::errorString does.
    const int code = errno;
    if (code == 0) {
        return ProcessingError::writeFailed(QStringLiteral("Cannot create the folder"));
    }
    return ProcessingError::writeFailed(qt_error_string(code));
}
