#include "cli/CliRunner.h"

#include "plot/LoudnessPlot.h"
#include "report/QCReport.h"

#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "cli/DryRunPlan.h"
#include "cli/ExitStatus.h"
#include "cli/InputURLs.h"
#include "cli/JsonLines.h"
#include "cli/UnstoredOutputFolder.h"
#include "controller/BatchController.h"
#include "controller/BuildInfo.h"
#include "controller/ErrorTranslator.h"
#include "controller/StatusText.h"
#include "files/CSVReportService.h"
#include "files/FilePaths.h"
#include "files/OutputManifest.h"
#include "files/ReportFileWriter.h"
#include "loudness/LoudnessTaggingService.h"
#include "model/DeliveryCheck.h"
#include "text/L.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Numbered pictures tried after the source's own name is taken.
constexpr int maxPlotNumber = 10000;

constexpr int barWidth = 24;

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isFinished(const ProcessingStatus& status)
{
    const ProcessingStatus::Kind kind = status.kind();
    return kind == ProcessingStatus::Kind::done || kind == ProcessingStatus::Kind::warning ||
           kind == ProcessingStatus::Kind::failed;
}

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
    if (const auto& album = entry.job.item.albumGain) {
        row.album = album->album;
        row.albumGain = album->gain;
        row.albumLUFS = finiteOrAbsent(album->loudness);
    }
    return row;
}

QString folderOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

// The reason mkpath failed, in Qt's wording of the errno it left behind.
std::optional<QString> makeFolder(const QString& path)
{
    errno = 0;
    if (QDir().mkpath(path)) {
        return std::nullopt;
    }
    const int code = errno;
    return code == 0 ? QStringLiteral("not a folder") : qt_error_string(code);
}

} // namespace

CliRunner::CliRunner(CliOptions options, ConsoleWriter& console, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_console(console)
{
}

CliRunner::~CliRunner() = default;

void CliRunner::start()
{
    if (m_phase != Phase::notStarted) {
        return;
    }
    m_outputRoot = absoluteClean(m_options.outputFolder);
    m_console.setResultsToError(m_options.json);

    BatchControllerServices services = BatchControllerServices::makeDefault();
    services.folderStore = std::make_shared<UnstoredOutputFolder>();
    if (m_importService) {
        services.importService = m_importService;
    }
    // The default panel, support and reveal seams are headless: no panels, completion at once, no file manager.
    m_controller = std::make_unique<BatchController>(std::move(services), m_options.jobs);

    m_controller->setSettings(m_options.settings);
    // Tag mode writes into the sources, and a check writes no audio: neither has an output folder.
    if (!tagMode() && !m_options.checkSpec) {
        m_controller->setOutputFolder(QUrl::fromLocalFile(m_outputRoot));
    }

    // Connected before the import starts the analysis, so a long first file shows its progress from the start.
    followAnalysis();
    m_controller->importURLs(InputURLs::resolve(m_options.inputs, m_options.rawArguments));

    if (!m_options.quiet && m_controller->importNotice()) {
        m_console.printMessage(*m_controller->importNotice());
    }
    if (!tagMode() && m_controller->outputWarning()) {
        m_console.printMessage(*m_controller->outputWarning());
    }
    if (m_controller->queue().isEmpty()) {
        CliUsageError error;
        error.kind = CliUsageError::Kind::nothingImportable;
        m_console.printMessage(CliTexts::programName() + QStringLiteral(": ") + CliTexts::usageMessage(error));
        finish(ExitStatus::usage);
        return;
    }

    if (const std::optional<CliUsageError> error = reportProblem()) {
        m_console.printMessage(CliTexts::programName() + QStringLiteral(": ") + CliTexts::usageMessage(*error));
        finish(ExitStatus::usage);
        return;
    }

    // Skipping by a record that cannot be read would render everything again as numbered copies.
    if (!m_options.dryRun && m_options.settings.skipUpToDate) {
        const OutputManifest record = OutputManifest::load(m_outputRoot);
        if (record.damage()) {
            m_console.printMessage(
                CliTexts::programName() + QStringLiteral(": ") +
                L::runRecordUnreadable(
                    CliTexts::displayPath(QDir(m_outputRoot).filePath(QString::fromLatin1(OutputManifest::fileName))),
                    *record.damage()));
            finish(ExitStatus::usage);
            return;
        }
    }

    // Only a batch that will run creates the folder; until then a missing one is judged by its parent.
    if (!m_options.dryRun && !tagMode() && !m_options.checkSpec) {
        if (const std::optional<QString> reason = makeFolder(m_outputRoot)) {
            m_console.printMessage(CliTexts::outputFolderFailed(CliTexts::displayPath(m_outputRoot), *reason));
            finish(ExitStatus::failed);
            return;
        }
    }

    // A conversion needs no measurement: it starts at once, and stopping the import's analysis costs nothing.
    if (!m_options.dryRun && !m_options.checkSpec && !m_options.settings.normalizeLoudness) {
        startBatch();
        return;
    }
    waitForAnalysis();
}

// The report is written last, over whatever is at its path: never over a source or an output of this run,
// and only into a folder that is there (or is the output folder, made before the batch).
std::optional<CliUsageError> CliRunner::reportProblem() const
{
    if (!m_options.reportFile) {
        return std::nullopt;
    }
    const QString report = absoluteClean(*m_options.reportFile);
    const QFileInfo reportInfo(report);
    const QString canonicalReport = reportInfo.canonicalFilePath();
    const auto isReport = [&](const QString& path) {
        const QString clean = absoluteClean(path);
        if (clean == report) {
            return true;
        }
        const QString canonical = QFileInfo(clean).canonicalFilePath();
        return !canonical.isEmpty() && canonical == canonicalReport;
    };
    CliUsageError error;
    error.value = CliTexts::displayPath(report);
    for (const AudioFileItem& item : m_controller->queue()) {
        if (isReport(item.sourceURL.toLocalFile())) {
            error.kind = CliUsageError::Kind::reportIsSource;
            return error;
        }
    }
    const QList<JobPlanner::Job> jobs = m_options.checkSpec ? QList<JobPlanner::Job>() : m_controller->plannedJobs();
    for (const JobPlanner::Job& job : jobs) {
        if (isReport(job.destination.toLocalFile())) {
            error.kind = CliUsageError::Kind::reportIsOutput;
            return error;
        }
    }
    // Anything named as part of a run record, wherever it is: another root's record is no report either.
    const QStringList parts = report.split(u'/', Qt::SkipEmptyParts);
    if (std::any_of(parts.cbegin(), parts.cend(),
                    [](const QString& part) { return OutputManifest::isRecordPath(part); })) {
        error.kind = CliUsageError::Kind::reportIsRecord;
        return error;
    }
    // An audio file already there is an earlier run's output, or someone's recording: never written over.
    if (reportInfo.exists() && FilePaths::sourceFormat(reportInfo.fileName())) {
        error.kind = CliUsageError::Kind::reportIsAudio;
        return error;
    }
    const QString folder = reportInfo.absolutePath();
    if (!QFileInfo(folder).isDir() && (tagMode() || folder != m_outputRoot || m_options.checkSpec)) {
        error.kind = CliUsageError::Kind::reportFolderMissing;
        error.value = CliTexts::displayPath(folder);
        return error;
    }
    return std::nullopt;
}

void CliRunner::interrupt(int signal)
{
    if (m_phase != Phase::cancelling && m_phase != Phase::finished) {
        m_interruptedStatus = 128 + signal;
    }
    switch (m_phase) {
    case Phase::notStarted:
        finish(m_interruptedStatus);
        return;
    case Phase::analysing: {
        const AnalysisProgress progress = m_controller->analysisProgress();
        m_phase = Phase::cancelling;
        // Analysis writes nothing; clearing the queue stops its engine requests.
        m_controller->clearQueue();
        m_console.printMessage(CliTexts::interruptedAnalysis(progress.done, progress.total));
        finish(m_interruptedStatus);
        return;
    }
    case Phase::processing:
        m_phase = Phase::cancelling;
        m_controller->cancelProcessing();
        m_console.clearProgress();
        return;
    case Phase::cancelling:
    case Phase::finished:
        return;
    }
}

// The batch too waits for the import's analysis: its measurements are reused by
// the renders, where stopping it at process() would throw the work away.
void CliRunner::waitForAnalysis()
{
    m_phase = Phase::analysing;
    showAnalysis();
    connect(m_controller.get(), &BatchController::analysisFinished, this, [this] {
        if (m_phase == Phase::analysing) {
            afterAnalysis();
        }
    });
    if (!m_controller->isAnalyzing()) {
        afterAnalysis();
    }
}

void CliRunner::followAnalysis()
{
    if (m_options.quiet) {
        return;
    }
    BatchController* controller = m_controller.get();
    connect(controller, &BatchController::analysisProgressChanged, this, &CliRunner::showAnalysis);
    connect(controller, &BatchController::itemProgressChanged, this, [this](const QUuid& id, double fraction) {
        if (isAnalysing() && m_controller->isAnalyzing()) {
            m_analysisFractions.insert(id, fraction);
            showAnalysis();
        }
    });
    connect(controller, &BatchController::queueItemChanged, this, [this](int row) {
        if (isAnalysing() && row < m_controller->queue().size()) {
            const AudioFileItem& item = m_controller->queue().at(row);
            if (item.status.kind() != ProcessingStatus::Kind::analyzing) {
                m_analysisFractions.remove(item.id);
            }
        }
    });
}

bool CliRunner::isAnalysing() const
{
    return m_phase == Phase::notStarted || m_phase == Phase::analysing;
}

// Measured files and the part of each running one its engine has read.
void CliRunner::showAnalysis()
{
    const AnalysisProgress progress = m_controller->analysisProgress();
    if (!isAnalysing() || m_options.quiet || progress.total <= 0) {
        return;
    }
    double measured = double(progress.done);
    for (const double fraction : std::as_const(m_analysisFractions)) {
        measured += fraction;
    }
    const int filled = std::clamp(static_cast<int>(measured * barWidth / double(progress.total)), 0, barWidth);
    m_console.showProgress(u'[' + QString(filled, u'#') + QString(barWidth - filled, u'.') + QStringLiteral("] ") +
                           L::analyzingProgress(progress.done, progress.total));
}

void CliRunner::afterAnalysis()
{
    if (m_options.checkSpec) {
        printCheck();
    } else if (m_options.dryRun) {
        printPlan();
    } else {
        m_console.clearProgress();
        startBatch();
    }
}

void CliRunner::printPlan()
{
    m_console.clearProgress();
    if (tagMode()) {
        printTagPlan();
        return;
    }
    const ProcessingSettings& settings = m_controller->settings();
    const DryRunPlan plan = DryRunPlan::compute(m_controller->plannedJobs(), settings);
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
        QString line = sourceText(item) + QStringLiteral(": ");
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
        m_console.printResult(line);
    }
    // Files whose analysis failed are in no plan; the run would fail them.
    for (const AudioFileItem& item : m_controller->queue()) {
        if (BatchController::isUnreadable(item)) {
            unmeasured = true;
            printFailure(item);
        }
    }
    bool reportFailed = false;
    QList<QCReport::Row> pageRows;
    for (const DryRunPlan::Entry& entry : plan.entries) {
        pageRows.append(QCReport::Row{entry.job.item, std::nullopt});
    }
    if (const std::optional<bool> written = writeHtmlReport(pageRows, std::nullopt)) {
        reportFailed = !*written;
    } else if (m_options.reportFile) {
        // The same columns as after a run, from the measurements and plans alone.
        QList<ProcessingResult> rows;
        for (const DryRunPlan::Entry& entry : plan.entries) {
            if (entry.job.item.measurement) {
                rows.append(plannedResult(entry));
            }
        }
        reportFailed = !writeReportFile(CSVReportService().makeCSV(rows));
    } else if (!m_options.quiet) {
        m_console.printMessage(CliTexts::dryRunNothingWritten());
    }
    const bool plotsFailed = !writePlots();
    finish(unmeasured || reportFailed || plotsFailed ? ExitStatus::failed : ExitStatus::success);
}

// The tags a run would write, from the measurements alone.
void CliRunner::printTagPlan()
{
    const ProcessingSettings& settings = m_controller->settings();
    bool unmeasured = false;
    QList<ProcessingResult> rows;
    for (const JobPlanner::Job& job : m_controller->plannedJobs()) {
        AudioFileItem planned = job.item;
        const auto spec = planned.measurement
                              ? LoudnessTaggingService::specFor(*planned.measurement, planned.albumGain, settings)
                              : std::nullopt;
        if (spec) {
            ProcessingResult row;
            row.sourceFileName = planned.fileName();
            row.outputFileName = planned.fileName();
            row.originalLUFS = finiteOrAbsent(planned.measurement->inputI);
            row.sourceTruePeak = finiteOrAbsent(planned.measurement->inputTP);
            row.loudnessRange = finiteOrAbsent(planned.measurement->inputLRA);
            LoudnessTags tags;
            tags.referenceLUFS = spec->referenceLUFS;
            tags.trackGain = std::round(spec->trackGainDB * 100) / 100;
            tags.trackPeak = spec->trackPeak;
            if (spec->albumGainDB) {
                tags.albumGain = std::round(*spec->albumGainDB * 100) / 100;
                tags.albumPeak = spec->albumPeak;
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
            m_console.printJson(JsonLines::file(planned, std::nullopt, spec ? u"planned"_s : u"failed"_s, QString()));
        }
        if (!spec) {
            const FriendlyError failure =
                planned.measurement
                    ? ErrorTranslator::translate(JobError::tagsNotWritten(TagWriteProblem::silent, QString()),
                                                 planned.fileName())
                    : ErrorTranslator::translate(JobError::analysisFailed(QString()), planned.fileName());
            m_console.printResult(sourceText(planned) + QStringLiteral(": ") + CliTexts::oneLine(failure.message));
            continue;
        }
        m_console.printResult(sourceText(planned) + QStringLiteral(": ") + CliTexts::lufs(planned.measurement->inputI) +
                              QStringLiteral(", ") + tagParts(*planned.result->tags).join(QStringLiteral(", ")));
    }
    bool reportFailed = false;
    if (m_options.reportFile) {
        reportFailed = !writeReportFile(CSVReportService().makeCSV(rows));
    } else if (!m_options.quiet) {
        m_console.printMessage(CliTexts::dryRunNothingWritten());
    }
    const bool plotsFailed = !writePlots();
    finish(unmeasured || reportFailed || plotsFailed ? ExitStatus::failed : ExitStatus::success);
}

void CliRunner::printCheck()
{
    m_console.clearProgress();
    const DeliverySpec& spec = *m_options.checkSpec;
    QList<QCReport::Row> pageRows;
    QList<ProcessingResult> rows;
    qint64 meeting = 0;
    bool anyFailed = false;
    for (const AudioFileItem& item : m_controller->queue()) {
        const QString start = sourceText(item) + QStringLiteral(": ");
        if (!item.measurement) {
            // A file that cannot be measured meets no spec.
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
        const DeliveryVerdict verdict = DeliveryCheck::evaluate(spec, *item.measurement);
        const QString line = DeliveryCheck::line(spec, verdict);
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
    const qint64 total = m_controller->queue().size();
    if (!m_options.quiet) {
        m_console.printResult(QString());
    }
    m_console.printResult(CliTexts::checkSummary(meeting, total, spec.name));
    if (m_options.json) {
        m_console.printJson(JsonLines::checkSummary(total, spec.id.isEmpty() ? spec.name : spec.id, meeting));
    }
    bool reportFailed = false;
    if (const std::optional<bool> written = writeHtmlReport(pageRows, spec)) {
        reportFailed = !*written;
    } else if (m_options.reportFile) {
        reportFailed = !writeReportFile(CSVReportService().makeCSV(rows));
    }
    const bool plotsFailed = !writePlots();
    finish(anyFailed || reportFailed || plotsFailed ? ExitStatus::failed : ExitStatus::success);
}

std::optional<bool> CliRunner::writeHtmlReport(const QList<QCReport::Row>& rows,
                                               const std::optional<DeliverySpec>& spec)
{
    if (!m_options.reportFile || !m_options.reportFile->endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const ProcessingSettings& settings = m_controller->settings();
    const double target = spec && spec->integrated ? spec->integrated->target : settings.effectiveTargetLUFS();
    const double ceiling = spec && spec->truePeakMax ? *spec->truePeakMax : settings.truePeakCeiling;
    const QString page =
        QCReport(spec, target, ceiling).html(rows, BuildInfo::appVersion(), QDateTime::currentDateTime());
    return writeReportFile(page);
}

bool CliRunner::writeReportFile(const QString& contents)
{
    const QString path = absoluteClean(*m_options.reportFile);
    if (const std::optional<QString> reason = ReportFileWriter::write(QUrl::fromLocalFile(path), contents)) {
        // Worded as the controller words a failed export after a run.
        m_console.printMessage(QStringLiteral("Could not save the report: ") + *reason);
        return false;
    }
    if (!m_options.quiet) {
        m_console.printMessage(CliTexts::reportWritten(CliTexts::displayPath(path)));
    }
    return true;
}

void CliRunner::startBatch()
{
    m_phase = Phase::processing;
    BatchController* controller = m_controller.get();
    connect(controller, &BatchController::queueItemChanged, this, &CliRunner::noteItemChanged);
    connect(controller, &BatchController::processedCountChanged, this, &CliRunner::showProgress);
    connect(controller, &BatchController::currentFileNameChanged, this, &CliRunner::showProgress);
    connect(controller, &BatchController::itemProgressChanged, this, [this](const QUuid& id, double fraction) {
        if (!m_finishedIDs.contains(id)) {
            m_runningFractions.insert(id, fraction);
            showProgress();
        }
    });
    connect(controller, &BatchController::processingFinished, this, [this](bool cancelled) {
        if (cancelled || m_phase == Phase::cancelling) {
            reportInterrupted();
        } else if (m_phase == Phase::processing) {
            completeBatch();
        }
    });

    controller->process();
    if (!controller->isProcessingRunActive()) {
        // Nothing could be sent to render: each file that failed says why.
        if (!controller->isOutputWritable()) {
            m_console.printMessage(L::warnNotWritable());
        }
        for (const AudioFileItem& item : controller->queue()) {
            if (item.status.kind() == ProcessingStatus::Kind::failed) {
                printFailure(item);
            }
        }
        finish(ExitStatus::failed);
        return;
    }
    showProgress();
}

void CliRunner::printFailure(const AudioFileItem& item)
{
    if (m_options.json) {
        m_console.printJson(JsonLines::file(item, std::nullopt, u"failed"_s, CliTexts::oneLine(statusText(item))));
    }
    m_console.printMessage(resultLine(item));
    if (const std::optional<QString> details = StatusText::details(item)) {
        const QString detail = CliTexts::detailLine(*details);
        if (!detail.isEmpty()) {
            m_console.printMessage(detail);
        }
    }
}

void CliRunner::noteItemChanged(int row)
{
    if (m_phase != Phase::processing && m_phase != Phase::cancelling) {
        return;
    }
    const AudioFileItem& item = m_controller->queue().at(row);
    if (item.status.kind() == ProcessingStatus::Kind::processing) {
        m_startedName = item.fileName();
        showProgress();
        return;
    }
    if (!isFinished(item.status) || m_finishedIDs.contains(item.id)) {
        return;
    }
    m_finishedIDs.insert(item.id);
    m_runningFractions.remove(item.id);
    // A watch has no end to wait for: each file's object as it is done.
    if (m_options.watch && m_options.json) {
        m_console.printJson(JsonLines::file(item, item.result ? std::optional(outputPath(item)) : std::nullopt,
                                            statusName(item), CliTexts::oneLine(statusText(item))));
    }
    if (m_options.quiet || m_console.progressIsInteractive()) {
        return;
    }
    m_console.printMessage(u'[' + QString::number(m_finishedIDs.size()) + u'/' +
                           QString::number(m_controller->queue().size()) + QStringLiteral("] ") + sourceText(item) +
                           QStringLiteral(": ") + statusText(item));
}

void CliRunner::showProgress()
{
    if (m_phase != Phase::processing || m_options.quiet || !m_console.progressIsInteractive()) {
        return;
    }
    const qint64 done = m_controller->processedCount();
    const qint64 total = m_controller->queue().size();
    // Finished files, and the part of each running one its engine has read.
    double progress = double(done);
    for (const double fraction : std::as_const(m_runningFractions)) {
        progress += fraction;
    }
    const int filled = total > 0 ? std::clamp(static_cast<int>(progress * barWidth / double(total)), 0, barWidth) : 0;
    // The controller names a file only when one has finished and others still run;
    // the file started last is a better answer to "what is it doing now".
    const QString name = m_startedName.isEmpty() ? m_controller->currentFileName().value_or(QString()) : m_startedName;
    m_console.showProgress(u'[' + QString(filled, u'#') + QString(barWidth - filled, u'.') + QStringLiteral("] ") +
                           QString::number(done) + u'/' + QString::number(total) +
                           (name.isEmpty() ? QString() : QStringLiteral("  ") + name));
}

void CliRunner::reportInterrupted()
{
    qint64 rendered = 0;
    for (const AudioFileItem& item : m_controller->queue()) {
        if (item.result) {
            ++rendered;
        }
    }
    m_console.printMessage(CliTexts::interrupted(rendered, m_controller->queue().size()));
    finish(m_interruptedStatus);
}

void CliRunner::completeBatch()
{
    m_console.clearProgress();
    const CompletionSummary summary = m_controller->completionSummary().value_or(CompletionSummary{});
    for (const AudioFileItem& item : m_controller->queue()) {
        if (m_options.json && !m_options.watch) {
            m_console.printJson(JsonLines::file(item, item.result ? std::optional(outputPath(item)) : std::nullopt,
                                                statusName(item), CliTexts::oneLine(statusText(item))));
        }
        const bool failed = item.status.kind() == ProcessingStatus::Kind::failed;
        const std::optional<QString> details = failed ? StatusText::details(item) : std::nullopt;
        const QString detail = details ? CliTexts::detailLine(*details) : QString();
        if (!m_options.quiet) {
            m_console.printResult(resultLine(item));
            if (!detail.isEmpty()) {
                m_console.printResult(detail);
            }
        } else if (failed) {
            m_console.printMessage(resultLine(item));
            if (!detail.isEmpty()) {
                m_console.printMessage(detail);
            }
        }
    }

    // The completion screen's lines.
    if (!m_options.quiet) {
        m_console.printResult(QString());
    }
    m_console.printResult(L::filesProcessed(summary.totalProcessed));
    m_console.printResult(summary.tagged       ? L::tagsWrittenCount(summary.reachedTarget)
                          : summary.normalized ? L::reachedTarget(summary.reachedTarget)
                                               : L::converted(summary.reachedTarget));
    if (summary.limitedToTarget > 0) {
        m_console.printResult(L::limitedToTarget(summary.limitedToTarget));
    }
    if (summary.albumTracks > 0) {
        m_console.printResult(L::albumTracksCount(summary.albumTracks));
    }
    if (summary.peakLimited > 0) {
        m_console.printResult(L::peakLimited(summary.peakLimited));
    }
    if (summary.offTarget > 0) {
        m_console.printResult(L::offTargetCount(summary.offTarget));
    }
    if (summary.unmeasurable > 0) {
        m_console.printResult(L::unmeasurableCount(summary.unmeasurable));
    }
    if (summary.upToDate > 0) {
        m_console.printResult(L::upToDateCount(summary.upToDate));
    }
    if (summary.renderedElsewhere > 0) {
        m_console.printResult(L::renderedElsewhereCount(summary.renderedElsewhere));
    }
    if (summary.failed > 0) {
        m_console.printResult(L::failedCount(summary.failed));
    }
    // Against a spec: how many outputs meet it, and the others with what they missed.
    const std::optional<DeliverySpec>& spec = m_options.settings.deliverySpec;
    qint64 meeting = 0;
    qint64 checked = 0;
    if (spec) {
        QStringList missed;
        for (const AudioFileItem& item : m_controller->queue()) {
            if (!item.result || !item.result->delivery) {
                continue;
            }
            ++checked;
            if (item.result->delivery->pass()) {
                ++meeting;
            } else {
                missed.append(QStringLiteral("  ") + sourceText(item) + QStringLiteral(": ") +
                              DeliveryCheck::line(*spec, *item.result->delivery));
            }
        }
        m_console.printResult(CliTexts::checkSummary(meeting, checked, spec->name));
        for (const QString& line : std::as_const(missed)) {
            m_console.printResult(line);
        }
    }
    if (m_options.json && !m_options.watch) {
        m_console.printJson(
            JsonLines::summary(summary, spec ? std::optional(spec->id.isEmpty() ? spec->name : spec->id) : std::nullopt,
                               meeting, checked));
    }

    bool reportFailed = false;
    if (const std::optional<bool> written = writeHtmlReport(QCReport::rowsAfterRun(m_controller->queue()), spec)) {
        reportFailed = !*written;
    } else if (m_options.reportFile) {
        const bool anyResult = std::any_of(m_controller->queue().cbegin(), m_controller->queue().cend(),
                                           [](const AudioFileItem& item) { return item.result.has_value(); });
        m_controller->exportReportTo(QUrl::fromLocalFile(absoluteClean(*m_options.reportFile)));
        if (m_controller->reportError()) {
            reportFailed = true;
            m_console.printMessage(*m_controller->reportError());
        } else if (!anyResult) {
            m_console.printMessage(CliTexts::noReport());
        } else if (!m_options.quiet) {
            m_console.printMessage(
                CliTexts::reportWritten(CliTexts::displayPath(absoluteClean(*m_options.reportFile))));
        }
    }
    if (summary.recordProblem) {
        m_console.printMessage(*summary.recordProblem);
    }
    const bool plotsFailed = !writePlots();
    const bool specMissed = spec && meeting < checked;
    finish(summary.failed > 0 || reportFailed || plotsFailed || specMissed || summary.recordProblem
               ? ExitStatus::failed
               : ExitStatus::success);
}

bool CliRunner::writePlots()
{
    if (!m_options.plotFolder) {
        return true;
    }
    const QString folder = absoluteClean(*m_options.plotFolder);
    if (!QDir().mkpath(folder)) {
        m_console.printMessage(CliTexts::plotFailed(CliTexts::displayPath(folder)));
        return false;
    }
    const ProcessingSettings& settings = m_controller->settings();
    qsizetype written = 0;
    bool ok = true;
    for (const AudioFileItem& item : m_controller->queue()) {
        const auto data = LoudnessPlotData::forItem(item, settings.effectiveTargetLUFS(), settings.truePeakCeiling);
        if (!data) {
            continue;
        }
        // Named after the source; a picture already there is never replaced, nor a link written through:
        // the next number is taken.
        const QString base = QFileInfo(item.fileName()).completeBaseName();
        const LoudnessPlot plot(*data);
        QString path = folder + u'/' + base + QStringLiteral(".png");
        bool saved = plot.createPNG(path);
        for (int number = 2; !saved && errno == EEXIST && number < maxPlotNumber; ++number) {
            path = folder + u'/' + base + u' ' + QString::number(number) + QStringLiteral(".png");
            saved = plot.createPNG(path);
        }
        if (saved) {
            ++written;
        } else {
            ok = false;
            m_console.printMessage(CliTexts::plotFailed(CliTexts::displayPath(path)));
        }
    }
    if (!m_options.quiet) {
        m_console.printMessage(CliTexts::plotsWritten(written, CliTexts::displayPath(folder)));
    }
    return ok;
}

void CliRunner::finish(int exitStatus)
{
    if (m_phase == Phase::finished) {
        return;
    }
    m_phase = Phase::finished;
    m_console.clearProgress();
    Q_EMIT finished(exitStatus);
}

QString CliRunner::sourceText(const AudioFileItem& item) const
{
    return CliTexts::displayPath(item.sourceURL.toLocalFile());
}

QString CliRunner::outputPath(const AudioFileItem& item) const
{
    if (!item.result) {
        return {};
    }
    if (tagMode()) {
        return absoluteClean(item.sourceURL.toLocalFile());
    }
    // The destination mirrors the item's folder below the output root (see OutputPathService).
    const QString folder = folderOf(item.relativePath);
    QString path = m_outputRoot;
    if (!folder.isEmpty()) {
        path += u'/' + folder;
    }
    return path + u'/' + item.result->outputFileName;
}

QString CliRunner::outputText(const AudioFileItem& item) const
{
    if (!item.result) {
        return {};
    }
    return CliTexts::displayPath(outputPath(item));
}

QString CliRunner::statusName(const AudioFileItem& item) const
{
    switch (item.status.kind()) {
    case ProcessingStatus::Kind::failed:
        return u"failed"_s;
    case ProcessingStatus::Kind::cancelled:
        return u"cancelled"_s;
    case ProcessingStatus::Kind::warning:
    case ProcessingStatus::Kind::done:
        break;
    default:
        return u"notProcessed"_s;
    }
    if (!item.result) {
        return item.status.kind() == ProcessingStatus::Kind::warning ? u"warning"_s : u"done"_s;
    }
    if (item.result->renderedElsewhere) {
        return u"renderedElsewhere"_s;
    }
    if (item.result->upToDate) {
        return u"upToDate"_s;
    }
    switch (item.result->outcome) {
    case ProcessingOutcome::peakLimited:
        return u"peakLimited"_s;
    case ProcessingOutcome::albumTrack:
        return u"album"_s;
    case ProcessingOutcome::unmeasurable:
        return u"unmeasurable"_s;
    case ProcessingOutcome::offTarget:
        return u"warning"_s;
    default:
        return item.status.kind() == ProcessingStatus::Kind::warning ? u"warning"_s : u"done"_s;
    }
}

QString CliRunner::statusText(const AudioFileItem& item) const
{
    switch (item.status.kind()) {
    case ProcessingStatus::Kind::failed:
        return CliTexts::oneLine(StatusText::message(item));
    case ProcessingStatus::Kind::warning: {
        // A verified output that missed its plan says how; a limited gain keeps its short label.
        const bool limited = item.result && item.result->outcome == ProcessingOutcome::peakLimited;
        const bool album = item.result && item.result->outcome == ProcessingOutcome::albumTrack;
        if (!limited && !album) {
            return CliTexts::oneLine(StatusText::message(item));
        }
        const QString label = limited ? CliTexts::statusPeakLimited() : CliTexts::statusAlbum();
        // The label says what the peak-limit line would.
        QList<JobWarning> others = item.result->warnings;
        if (!others.isEmpty() && others.first().kind == JobWarning::Kind::peakLimited) {
            others.removeFirst();
        }
        QString rest = item.result->warnings.isEmpty() ? StatusText::message(item) : StatusText::warnings(others);
        rest = CliTexts::oneLine(rest).trimmed();
        return rest.isEmpty() ? label : label + u", "_s + rest;
    }
    case ProcessingStatus::Kind::done:
        if (item.result && item.result->tags) {
            return item.result->upToDate ? L::tagsUpToDate() : L::tagsWritten();
        }
        if (item.result && item.result->renderedElsewhere) {
            return L::renderedElsewhere();
        }
        if (item.result && item.result->upToDate) {
            return L::upToDate();
        }
        if (item.result && item.result->outcome == ProcessingOutcome::albumTrack) {
            return CliTexts::statusAlbum();
        }
        return m_options.settings.normalizeLoudness ? CliTexts::statusDone() : CliTexts::statusConverted();
    default:
        return {};
    }
}

QString CliRunner::resultLine(const AudioFileItem& item) const
{
    if (!item.result) {
        return sourceText(item) + QStringLiteral(": ") + statusText(item);
    }
    const ProcessingResult& result = *item.result;
    if (result.tags) {
        QStringList parts = tagParts(*result.tags);
        parts.append(statusText(item));
        return sourceText(item) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    QStringList parts;
    // A file found up to date was not rendered now: no loudness moves to show.
    if (!result.upToDate && (result.originalLUFS || result.finalLUFS)) {
        parts.append(CliTexts::lufsOrDash(result.originalLUFS) + QStringLiteral(" \u2192 ") +
                     CliTexts::lufsOrDash(result.finalLUFS));
    }
    if (result.appliedGain) {
        parts.append(CliTexts::gain(*result.appliedGain));
    }
    if (result.albumGain) {
        parts.append(CliTexts::albumPart(*result.albumGain, result.albumLUFS));
    }
    if (result.limiterReduction) {
        parts.append(L::limiterTook(*result.limiterReduction));
    }
    parts.append(statusText(item));
    if (result.delivery && m_options.settings.deliverySpec) {
        parts.append(DeliveryCheck::line(*m_options.settings.deliverySpec, *result.delivery));
    }
    return sourceText(item) + QStringLiteral(" \u2192 ") + outputText(item) + QStringLiteral(": ") +
           parts.join(QStringLiteral(", "));
}

QStringList CliRunner::tagParts(const LoudnessTags& tags)
{
    QStringList parts{L::trackGainPart(tags.trackGain, tags.trackPeak)};
    if (tags.albumGain) {
        parts.append(L::albumGainPart(*tags.albumGain));
    }
    if (!tags.otherTags.isEmpty()) {
        parts.append(L::otherLoudnessTagsKept(tags.otherTags));
    }
    return parts;
}

bool CliRunner::tagMode() const
{
    return m_options.settings.writeTags;
}
