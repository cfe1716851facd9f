#include "cli/CliRunner.h"

#include "cli/CliDryRun.h"
#include "cli/CliPaths.h"
#include "cli/CliRunSummary.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "cli/ExitStatus.h"
#include "cli/InputURLs.h"
#include "cli/JsonLines.h"
#include "cli/UnstoredOutputFolder.h"
#include "controller/BatchController.h"
#include "files/FilePaths.h"
#include "files/OutputManifest.h"
#include "text/L.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Characters between the brackets of both progress bars. With 3 of 8 files done, 3 * 24 / 8 = 9
// are filled and 15 are dots.
constexpr int barWidth = 24;

// A cancelled file does not count as finished, so noteItemChanged() gives it no number and no
// line.
bool isFinished(const ProcessingStatus& status)
{
    const ProcessingStatus::Kind kind = status.kind();
    return kind == ProcessingStatus::Kind::done || kind == ProcessingStatus::Kind::warning ||
           kind == ProcessingStatus::Kind::failed;
}

// The reason mkpath failed, in Qt's wording of the errno it left behind.
std::optional<QString> makeFolder(const QString& path)
{
    // Cleared first, because a value left by an earlier call would otherwise be given as the
    // reason for this failure.
    errno = 0;
    if (QDir().mkpath(path)) {
        return std::nullopt;
    }
    const int code = errno;
    // mkpath can fail without a system error, which leaves the zero set above; a fixed text then
    // takes the place of a message that would speak of success.
    return code == 0 ? QStringLiteral("not a folder") : qt_error_string(code);
}

} // namespace

// Stores what it is given and starts nothing. The controller is made in start(), so code that can
// run earlier, such as interrupt() in the notStarted phase, must not touch m_controller.
CliRunner::CliRunner(CliOptions options, ConsoleWriter& console, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_console(console)
{
}

// Defined here, where BatchController is a complete type, as std::unique_ptr needs in order to
// delete it.
CliRunner::~CliRunner() = default;

void CliRunner::start()
{
    if (m_phase != Phase::notStarted) {
        return;
    }
    m_outputRoot = CliPaths::absoluteClean(m_options.outputFolder);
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
    if (!m_options.tagMode() && !m_options.checkSpec) {
        m_controller->setOutputFolder(QUrl::fromLocalFile(m_outputRoot));
    }

    // A conversion needs no measurement, and outside album mode a file's render needs only its own: the batch
    // starts at once, each file measured by its own job, and one the record holds as up to date not at all. An
    // album batch starts at once too: each album renders once its own tracks are measured.
    const bool startsAtOnce =
        !m_options.dryRun && !m_options.checkSpec && (!m_options.settings.normalizeLoudness || !m_options.tagMode());
    // Connected before the import starts the analysis, so a long first file shows its progress from the start.
    followAnalysis();
    const QList<QUrl> inputs = InputURLs::resolve(m_options.inputs, m_options.rawArguments);
    if (startsAtOnce) {
        m_controller->importUnmeasured(inputs);
    } else {
        m_controller->importURLs(inputs);
    }

    if (!m_options.quiet && m_controller->importNotice()) {
        m_console.printMessage(*m_controller->importNotice());
    }
    if (!m_options.tagMode() && m_controller->outputWarning()) {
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
        if (const std::optional<QString> damage = OutputManifest::damageAt(m_outputRoot)) {
            m_console.printMessage(
                CliTexts::programName() + QStringLiteral(": ") +
                L::runRecordUnreadable(
                    CliTexts::displayPath(QDir(m_outputRoot).filePath(QString::fromLatin1(OutputManifest::fileName))),
                    *damage));
            finish(ExitStatus::usage);
            return;
        }
    }

    // Only a batch that will run creates the folder; until then a missing one is judged by its parent.
    if (!m_options.dryRun && !m_options.tagMode() && !m_options.checkSpec) {
        if (const std::optional<QString> reason = makeFolder(m_outputRoot)) {
            m_console.printMessage(CliTexts::outputFolderFailed(CliTexts::displayPath(m_outputRoot), *reason));
            finish(ExitStatus::failed);
            return;
        }
    }

    if (startsAtOnce) {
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
    const QString report = CliPaths::absoluteClean(*m_options.reportFile);
    const QFileInfo reportInfo(report);
    const QString canonicalReport = reportInfo.canonicalFilePath();
    const auto isReport = [&](const QString& path) {
        const QString clean = CliPaths::absoluteClean(path);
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
    if (!QFileInfo(folder).isDir() && (m_options.tagMode() || folder != m_outputRoot || m_options.checkSpec)) {
        error.kind = CliUsageError::Kind::reportFolderMissing;
        error.value = CliTexts::displayPath(folder);
        return error;
    }
    return std::nullopt;
}

// What an interrupt does depends on the phase. During analysis the run ends here; during rendering
// it is only asked to stop, and the processingFinished handler in startBatch() ends it through
// reportInterrupted(). A further signal while that is under way changes nothing.
void CliRunner::interrupt(int signal)
{
    // The exit status follows the shell's convention of 128 plus the signal number, so SIGINT (2)
    // gives 130. The first signal decides it: a later one finds the phase already at cancelling or
    // finished.
    if (m_phase != Phase::cancelling && m_phase != Phase::finished) {
        m_interruptedStatus = 128 + signal;
    }
    switch (m_phase) {
    case Phase::notStarted:
        finish(m_interruptedStatus);
        return;
    case Phase::analysing: {
        // Taken before the queue is cleared, so that the message can still say how far the
        // analysis had come.
        const AnalysisProgress progress = m_controller->analysisProgress();
        // Set before clearQueue(): should analysisFinished be emitted while the queue is cleared,
        // the phase test in waitForAnalysis() keeps it from going on to afterAnalysis().
        m_phase = Phase::cancelling;
        // Analysis writes nothing; clearing the queue stops its engine requests.
        m_controller->clearQueue();
        m_console.printMessage(CliTexts::interruptedAnalysis(progress.done, progress.total));
        finish(m_interruptedStatus);
        return;
    }
    case Phase::processing:
        // Set before the controller is told, so that a processingFinished arriving during the call
        // is already taken as an interruption and showProgress() draws no further bar.
        m_phase = Phase::cancelling;
        m_controller->cancelProcessing();
        m_console.clearProgress();
        return;
    case Phase::cancelling:
    case Phase::finished:
        return;
    }
}

// A dry run, a check, an album or a tag batch waits for the import's analysis: each needs every
// measurement first, and the batch reuses them in its renders.
void CliRunner::waitForAnalysis()
{
    m_phase = Phase::analysing;
    showAnalysis();
    // The phase test lets afterAnalysis() run once: whichever branch it takes moves the phase on
    // to processing or finished, and a later signal is ignored.
    connect(m_controller.get(), &BatchController::analysisFinished, this, [this] {
        if (m_phase == Phase::analysing) {
            afterAnalysis();
        }
    });
    // The analysis may have ended before the connection above was made. Its signal would then not
    // come again, and the run would wait forever without this test.
    if (!m_controller->isAnalyzing()) {
        afterAnalysis();
    }
}

// Keeps m_analysisFractions, the part read of each file still being measured, for showAnalysis()
// to add up. Under quiet no bar is drawn, so nothing is connected.
void CliRunner::followAnalysis()
{
    if (m_options.quiet) {
        return;
    }
    BatchController* controller = m_controller.get();
    connect(controller, &BatchController::analysisProgressChanged, this, &CliRunner::showAnalysis);
    connect(controller, &BatchController::itemProgressChanged, this, [this](const QUuid& id, double fraction) {
        // The controller reports a render's progress through the same signal. The phase test keeps
        // those fractions out of the analysis bar; startBatch() collects them in a map of their
        // own.
        if (isAnalysing() && m_controller->isAnalyzing()) {
            m_analysisFractions.insert(id, fraction);
            showAnalysis();
        }
    });
    connect(controller, &BatchController::queueItemChanged, this, [this](int row) {
        // The row is tested against the queue's present size, because at() must not be given a row
        // past the end.
        if (isAnalysing() && row < m_controller->queue().size()) {
            const AudioFileItem& item = m_controller->queue().at(row);
            // Once a file is no longer being analyzed, its fraction has to go: the bar would
            // otherwise count it beside the whole file in the controller's done count.
            if (item.status.kind() != ProcessingStatus::Kind::analyzing) {
                m_analysisFractions.remove(item.id);
            }
        }
    });
}

// The notStarted phase counts as well, because the import inside start() sets the analysis going
// before the phase moves on. This asks about the runner's phase; the controller's isAnalyzing()
// tells whether measuring is under way.
bool CliRunner::isAnalysing() const
{
    return m_phase == Phase::notStarted || m_phase == Phase::analysing;
}

// Measured files and the part of each running one its engine has read.
void CliRunner::showAnalysis()
{
    const AnalysisProgress progress = m_controller->analysisProgress();
    // A total of zero must leave here, since the bar's length is divided by it.
    if (!isAnalysing() || m_options.quiet || progress.total <= 0) {
        return;
    }
    double measured = double(progress.done);
    for (const double fraction : std::as_const(m_analysisFractions)) {
        measured += fraction;
    }
    // With 8 files, 3 measured and two more read to 0.5 and 0.25, measured is 3.75 and 3.75 * 24 /
    // 8 = 11.25, so 11 characters are filled. The clamp keeps both repeat counts from going
    // negative if the sum overshoots the total.
    const int filled = std::clamp(static_cast<int>(measured * barWidth / double(progress.total)), 0, barWidth);
    m_console.showProgress(u'[' + QString(filled, u'#') + QString(barWidth - filled, u'.') + QStringLiteral("] ") +
                           L::analyzingProgress(progress.done, progress.total));
}

void CliRunner::afterAnalysis()
{
    if (m_options.checkSpec) {
        finish(CliDryRun(m_options, m_console, *m_controller, m_lines, m_reportFiles).printCheck());
    } else if (m_options.dryRun) {
        finish(CliDryRun(m_options, m_console, *m_controller, m_lines, m_reportFiles).printPlan());
    } else {
        m_console.clearProgress();
        startBatch();
    }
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
                m_lines.printFailure(m_console, item);
            }
        }
        finish(ExitStatus::failed);
        return;
    }
    showProgress();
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
        m_console.printJson(JsonLines::file(item, item.result ? std::optional(m_lines.outputPath(item)) : std::nullopt,
                                            m_lines.statusName(item), CliTexts::oneLine(m_lines.statusText(item))));
    }
    if (m_options.quiet || m_console.progressIsInteractive()) {
        return;
    }
    m_console.holdUntilIdle();
    m_console.printMessage(u'[' + QString::number(m_finishedIDs.size()) + u'/' +
                           QString::number(m_controller->queue().size()) + QStringLiteral("] ") +
                           m_lines.sourceText(item) + QStringLiteral(": ") + m_lines.statusText(item));
}

void CliRunner::showProgress()
{
    // Unlike the analysis bar, this one needs an interactive console; elsewhere noteItemChanged()
    // prints a line for each finished file instead.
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
    // With 2 of 4 files done and a third read to one half, 2.5 * 24 / 4 = 15 characters are
    // filled. An empty queue gives an empty bar instead of a division by zero.
    const int filled = total > 0 ? std::clamp(static_cast<int>(progress * barWidth / double(total)), 0, barWidth) : 0;
    // The controller names a file only when one has finished and others still run;
    // the file started last is a better answer to "what is it doing now".
    const QString name = m_startedName.isEmpty() ? m_controller->currentFileName().value_or(QString()) : m_startedName;
    m_console.showProgress(u'[' + QString(filled, u'#') + QString(barWidth - filled, u'.') + QStringLiteral("] ") +
                           QString::number(done) + u'/' + QString::number(total) +
                           (name.isEmpty() ? QString() : QStringLiteral("  ") + name));
}

// Reached through processingFinished, when the controller has stopped. Files that have a result by
// then are counted against the whole queue, and the exit status is the one interrupt() stored.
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
    finish(CliRunSummary(m_options, m_console, *m_controller, m_lines, m_reportFiles).print());
}

void CliRunner::finish(int exitStatus)
{
    if (m_phase == Phase::finished) {
        return;
    }
    m_phase = Phase::finished;
    m_console.clearProgress();
    m_console.release();
    Q_EMIT finished(exitStatus);
}
