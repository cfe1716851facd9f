#pragma once

#include "report/QCReport.h"

#include "cli/CliOptions.h"
#include "cli/CliUsageError.h"
#include "cli/ExitStatus.h"
#include "files/FileImporting.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class ConsoleWriter;
class BatchController;
struct AudioFileItem;
struct LoudnessTags;

// Drives one controller through a batch the way the window does: import,
// output folder, settings, process (or analyse only, for a dry run), report.
class CliRunner : public QObject {
    Q_OBJECT

public:
    CliRunner(CliOptions options, ConsoleWriter& console, QObject* parent = nullptr);
    ~CliRunner() override;

    // In place of the usual import, before start().
    void setImportService(FileImportingPtr service) { m_importService = std::move(service); }
    // Call from the event loop; `finished` follows, once.
    void start();
    // Ctrl-C, SIGTERM, SIGHUP: cancels like the cancel button, then finishes once the running jobs
    // are gone, with 128 + `signal` as shells report a process ended by it.
    void interrupt(int signal = 2);

Q_SIGNALS:
    void finished(int exitStatus);

private:
    enum class Phase { notStarted, analysing, processing, cancelling, finished };

    std::optional<CliUsageError> reportProblem() const;
    void followAnalysis();
    bool isAnalysing() const;
    void showAnalysis();
    void waitForAnalysis();
    void afterAnalysis();
    void printPlan();
    void printTagPlan();
    bool tagMode() const;
    // What a file's tags say, for its console line.
    static QStringList tagParts(const LoudnessTags& tags);
    // --check: each file's verdict against the spec, the batch's count and the report; nothing else written.
    void printCheck();
    // Writes the QC page when the report's name ends in .html; none when it does not, else whether it was written.
    std::optional<bool> writeHtmlReport(const QList<QCReport::Row>& rows, const std::optional<DeliverySpec>& spec);
    // Writes `contents` at --report's path and says so; false when it could not be written.
    bool writeReportFile(const QString& contents);
    void startBatch();
    // A failed file's line and its detail, on standard error (and its --json object).
    void printFailure(const AudioFileItem& item);
    void noteItemChanged(int row);
    void showProgress();
    void completeBatch();
    // One picture per measured file into --plot's folder; false when one could not be written.
    bool writePlots();
    void reportInterrupted();
    void finish(int exitStatus);

    QString sourceText(const AudioFileItem& item) const;
    QString outputPath(const AudioFileItem& item) const;
    QString outputText(const AudioFileItem& item) const;
    // The --json status: done, upToDate, peakLimited, album, unmeasurable, warning, failed.
    QString statusName(const AudioFileItem& item) const;
    QString statusText(const AudioFileItem& item) const;
    QString resultLine(const AudioFileItem& item) const;

    CliOptions m_options;
    ConsoleWriter& m_console;
    FileImportingPtr m_importService;
    QString m_outputRoot;
    std::unique_ptr<BatchController> m_controller;
    Phase m_phase = Phase::notStarted;
    int m_interruptedStatus = ExitStatus::interrupted;
    QSet<QUuid> m_finishedIDs;
    QString m_startedName;
    // How far each running file is, for the terminal's bar.
    QHash<QUuid, double> m_runningFractions;
    QHash<QUuid, double> m_analysisFractions;
};
