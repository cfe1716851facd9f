#include "cli/CliDryRun.h"

#include "cli/CliFileLines.h"
#include "cli/CliReportFiles.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "cli/DryRunPlan.h"
#include "cli/ExitStatus.h"
#include "cli/JsonLines.h"
#include "controller/BatchController.h"
#include "controller/ErrorTranslator.h"
#include "files/CSVReportService.h"
#include "loudness/LoudnessTaggingService.h"
#include "model/DeliveryCheck.h"
#include "report/QCReport.h"
#include "text/L.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

std::optional<double> finiteOrAbsent(double value)
{
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// The report row a run would write for a measured entry, before anything is rendered.
ProcessingResult plannedResult(const DryRunPlan::Entry& entry)
{
    ProcessingResult row;
    row.sourceFileName = entry.job.item.fileName();
    row.outputFileName = entry.job.destination.fileName();
    if (entry.plan) {
        const LoudnessMeasurement& measurement = *entry.job.item.measurement;
        row.originalLUFS = finiteOrAbsent(measurement.inputI);
        row.finalLUFS = finiteOrAbsent(entry.plan->plannedLUFS);
        row.plannedLUFS = row.finalLUFS;
        row.appliedGain = entry.plan->plannedGain;
        row.truePeak = finiteOrAbsent(entry.plan->plannedTruePeak);
        row.plannedTruePeak = row.truePeak;
        if (entry.plan->isUnmeasurable()) {
            row.outcome = ProcessingOutcome::unmeasurable;
        } else if (entry.job.item.albumGain) {
            row.outcome = ProcessingOutcome::albumTrack;
        } else {
            row.outcome = entry.plan->isPeakLimited ? ProcessingOutcome::peakLimited : ProcessingOutcome::success;
        }
        row.sourceTruePeak = finiteOrAbsent(measurement.inputTP);
        row.loudnessRange = finiteOrAbsent(measurement.inputLRA);
        row.sourceMomentaryMax = finiteOrAbsent(measurement.momentaryMax);
        row.sourceShortTermMax = finiteOrAbsent(measurement.shortTermMax);
        if (entry.plan->limiterReduction > 0) {
            row.limiterReduction = entry.plan->limiterReduction;
        }
    }
    row.tracks = entry.tracks;
    if (const auto& album = entry.job.item.albumGain) {
        row.album = album->album;
        row.albumGain = album->gain;
        row.albumLUFS = finiteOrAbsent(album->loudness);
    }
    return row;
}

} // namespace

CliDryRun::CliDryRun(const CliOptions& options, ConsoleWriter& console, BatchController& controller,
                     const CliFileLines& lines, CliReportFiles& files)
    : m_options(options)
    , m_console(console)
    , m_controller(controller)
    , m_lines(lines)
    , m_files(files)
{
}

int CliDryRun::printPlan()
{
    m_console.clearProgress();
    if (m_options.tagMode()) {
        return printTagPlan();
    }
    const ProcessingSettings& settings = m_controller.settings();
    const DryRunPlan plan = DryRunPlan::compute(m_controller.plannedJobs(), settings);
    bool unmeasured = false;
    for (const DryRunPlan::Entry& entry : plan.entries) {
        const AudioFileItem& item = entry.job.item;
        if (m_options.json) {
            // The plan in the run's own shape: what the run would report, nothing written.
            AudioFileItem planned = item;
            if (item.measurement || !settings.normalizeLoudness) {
                planned.result = plannedResult(entry);
            }
            m_console.printJson(JsonLines::file(
                planned, entry.job.destination.toLocalFile(),
                item.measurement || !settings.normalizeLoudness ? u"planned"_s : u"failed"_s, QString()));
        }
        QString line = m_lines.sourceText(item) + QStringLiteral(": ");
        if (!item.measurement && !settings.normalizeLoudness) {
            // A conversion needs no measurement.
            m_console.printResult(line + CliTexts::conversionOnly() + QStringLiteral(" \u2192 ") +
                                  CliTexts::displayPath(entry.job.destination.toLocalFile()));
            continue;
        }
        if (!item.measurement) {
            // What the run would report for a file that cannot be measured.
            unmeasured = true;
            const FriendlyError failure =
                ErrorTranslator::translate(JobError::analysisFailed(QString()), item.fileName());
            m_console.printResult(line + CliTexts::oneLine(failure.message));
            continue;
        }
        if (entry.plan && entry.plan->isUnmeasurable()) {
            m_console.printResult(line + L::tooQuietToMeasure() + QStringLiteral(" \u2192 ") +
                                  CliTexts::displayPath(entry.job.destination.toLocalFile()));
            continue;
        }
        line += CliTexts::lufs(item.measurement->inputI) + QStringLiteral(", ");
        if (entry.plan) {
            line += CliTexts::gain(entry.plan->plannedGain) + QStringLiteral(" \u2192 ") +
                    CliTexts::lufs(entry.plan->plannedLUFS) + QStringLiteral(", ") +
                    CliTexts::dbtp(entry.plan->plannedTruePeak);
            if (entry.job.item.albumGain) {
                line += QStringLiteral(", ") +
                        CliTexts::albumPart(entry.job.item.albumGain->gain, entry.job.item.albumGain->loudness);
            }
            if (entry.plan->limiterReduction > 0) {
                line += QStringLiteral(", ") + L::limiterTook(entry.plan->limiterReduction);
            }
            if (entry.plan->isPeakLimited) {
                line += QStringLiteral(", ") + CliTexts::statusPeakLimited();
            }
        } else {
            line += CliTexts::conversionOnly();
        }
        line += QStringLiteral(" \u2192 ") + CliTexts::displayPath(entry.job.destination.toLocalFile());
        // A video's tracks, each under its own gain.
        for (const TrackResult& track : entry.tracks) {
            line += QStringLiteral("\n  ") + L::trackNumber(track.number) + QStringLiteral(": ") +
                    CliTexts::lufs(track.originalLUFS.value_or(-std::numeric_limits<double>::infinity()));
            if (track.appliedGain) {
                line += QStringLiteral(", ") + CliTexts::gain(*track.appliedGain) + QStringLiteral(" \u2192 ") +
                        CliTexts::lufs(*track.finalLUFS) + QStringLiteral(", ") + CliTexts::dbtp(*track.truePeak);
            }
            if (!track.outputFileName.isEmpty()) {
                line += QStringLiteral(" \u2192 ") +
                        CliTexts::displayPath(
                            QFileInfo(entry.job.destination.toLocalFile()).dir().filePath(track.outputFileName));
            }
        }
        m_console.printResult(line);
    }
    // Files whose analysis failed are in no plan; the run would fail them.
    for (const AudioFileItem& item : m_controller.queue()) {
        if (BatchController::isUnreadable(item)) {
            unmeasured = true;
            m_lines.printFailure(m_console, item);
        }
    }
    bool reportFailed = false;
    QList<QCReport::Row> pageRows;
    for (const DryRunPlan::Entry& entry : plan.entries) {
        pageRows.append(QCReport::Row{entry.job.item, std::nullopt});
    }
    if (const std::optional<bool> written = m_files.writeHtmlReport(pageRows, std::nullopt, settings)) {
        reportFailed = !*written;
    } else if (m_options.reportFile) {
        // The same columns as after a run, from the measurements and plans alone.
        QList<ProcessingResult> rows;
        for (const DryRunPlan::Entry& entry : plan.entries) {
            if (entry.job.item.measurement) {
                rows.append(plannedResult(entry));
            }
        }
        reportFailed = !m_files.writeReportFile(CSVReportService().makeCSV(rows));
    } else if (!m_options.quiet) {
        m_console.printMessage(CliTexts::dryRunNothingWritten());
    }
    const bool plotsFailed = !m_files.writePlots(m_controller.queue(), m_controller.settings());
    return unmeasured || reportFailed || plotsFailed ? ExitStatus::failed : ExitStatus::success;
}

int CliDryRun::printTagPlan()
{
    const ProcessingSettings& settings = m_controller.settings();
    bool unmeasured = false;
    QList<ProcessingResult> rows;
    for (const JobPlanner::Job& job : m_controller.plannedJobs()) {
        AudioFileItem planned = job.item;
        const auto tagPlan = planned.measurement
                                 ? LoudnessTaggingService::specFor(*planned.measurement, planned.albumGain, settings)
                                 : std::nullopt;
        if (tagPlan) {
            ProcessingResult row;
            row.sourceFileName = planned.fileName();
            row.outputFileName = planned.fileName();
            row.originalLUFS = finiteOrAbsent(planned.measurement->inputI);
            row.sourceTruePeak = finiteOrAbsent(planned.measurement->inputTP);
            row.loudnessRange = finiteOrAbsent(planned.measurement->inputLRA);
            LoudnessTags tags;
            tags.referenceLUFS = tagPlan->referenceLUFS;
            tags.trackGain = std::round(tagPlan->trackGainDB * 100) / 100;
            tags.trackPeak = tagPlan->trackPeak;
            if (tagPlan->albumGainDB) {
                tags.albumGain = std::round(*tagPlan->albumGainDB * 100) / 100;
                tags.albumPeak = tagPlan->albumPeak;
                row.album = planned.albumGain->album;
                row.albumGain = tags.albumGain;
                row.albumLUFS = finiteOrAbsent(planned.albumGain->loudness);
            }
            row.tags = tags;
            planned.result = row;
            rows.append(row);
        } else {
            unmeasured = true;
        }
        if (m_options.json) {
            m_console.printJson(
                JsonLines::file(planned, std::nullopt, tagPlan ? u"planned"_s : u"failed"_s, QString()));
        }
        if (!tagPlan) {
            const FriendlyError failure =
                planned.measurement
                    ? ErrorTranslator::translate(JobError::tagsNotWritten(TagWriteProblem::silent, QString()),
                                                 planned.fileName())
                    : ErrorTranslator::translate(JobError::analysisFailed(QString()), planned.fileName());
            m_console.printResult(m_lines.sourceText(planned) + QStringLiteral(": ") +
                                  CliTexts::oneLine(failure.message));
            continue;
        }
        m_console.printResult(m_lines.sourceText(planned) + QStringLiteral(": ") +
                              CliTexts::lufs(planned.measurement->inputI) + QStringLiteral(", ") +
                              CliFileLines::tagParts(*planned.result->tags).join(QStringLiteral(", ")));
    }
    bool reportFailed = false;
    if (m_options.reportFile) {
        reportFailed = !m_files.writeReportFile(CSVReportService().makeCSV(rows));
    } else if (!m_options.quiet) {
        m_console.printMessage(CliTexts::dryRunNothingWritten());
    }
    const bool plotsFailed = !m_files.writePlots(m_controller.queue(), m_controller.settings());
    return unmeasured || reportFailed || plotsFailed ? ExitStatus::failed : ExitStatus::success;
}

int CliDryRun::printCheck()
{
    m_console.clearProgress();
    const DeliverySpec& delivery = *m_options.checkSpec;
    QList<QCReport::Row> pageRows;
    QList<ProcessingResult> rows;
    qint64 meeting = 0;
    bool anyFailed = false;
    for (const AudioFileItem& item : m_controller.queue()) {
        const QString start = m_lines.sourceText(item) + QStringLiteral(": ");
        if (!item.measurement) {
            // A file that cannot be measured fails the check.
            anyFailed = true;
            const FriendlyError failure =
                ErrorTranslator::translate(JobError::analysisFailed(QString()), item.fileName());
            const QString message = CliTexts::oneLine(failure.message);
            if (m_options.json) {
                m_console.printJson(JsonLines::file(item, std::nullopt, u"failed"_s, message));
            }
            m_console.printResult(start + QStringLiteral("FAIL ") + message);
            pageRows.append(QCReport::Row{item, std::nullopt});
            continue;
        }
        const DeliveryVerdict verdict = DeliveryCheck::evaluate(delivery, *item.measurement);
        const QString line = DeliveryCheck::line(delivery, verdict);
        if (verdict.pass()) {
            ++meeting;
        } else {
            anyFailed = true;
        }
        if (m_options.json) {
            m_console.printJson(JsonLines::file(item, std::nullopt, u"checked"_s, line, verdict));
        }
        if (!m_options.quiet || !verdict.pass()) {
            m_console.printResult(start + line);
        }
        pageRows.append(QCReport::Row{item, verdict});
        ProcessingResult row;
        row.sourceFileName = item.fileName();
        row.originalLUFS = finiteOrAbsent(item.measurement->inputI);
        row.sourceTruePeak = finiteOrAbsent(item.measurement->inputTP);
        row.loudnessRange = finiteOrAbsent(item.measurement->inputLRA);
        row.sourceMomentaryMax = finiteOrAbsent(item.measurement->momentaryMax);
        row.sourceShortTermMax = finiteOrAbsent(item.measurement->shortTermMax);
        row.delivery = verdict;
        rows.append(row);
    }
    const qint64 total = m_controller.queue().size();
    if (!m_options.quiet) {
        m_console.printResult(QString());
    }
    m_console.printResult(CliTexts::checkSummary(meeting, total, delivery.name));
    if (m_options.json) {
        m_console.printJson(
            JsonLines::checkSummary(total, delivery.id.isEmpty() ? delivery.name : delivery.id, meeting));
    }
    bool reportFailed = false;
    if (const std::optional<bool> written = m_files.writeHtmlReport(pageRows, delivery, m_controller.settings())) {
        reportFailed = !*written;
    } else if (m_options.reportFile) {
        reportFailed = !m_files.writeReportFile(CSVReportService().makeCSV(rows));
    }
    const bool plotsFailed = !m_files.writePlots(m_controller.queue(), m_controller.settings());
    return anyFailed || reportFailed || plotsFailed ? ExitStatus::failed : ExitStatus::success;
}
