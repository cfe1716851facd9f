#pragma once

#include "cli/CliFileLines.h"
#include "cli/CliOptions.h"
#include "cli/CliReportFiles.h"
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
    void startBatch();
    void noteItemChanged(int row);
    void showProgress();
    void completeBatch();
    void reportInterrupted();
    void finish(int exitStatus);

    CliOptions m_options;
    ConsoleWriter& m_console;
    FileImportingPtr m_importService;
    QString m_outputRoot;
    CliFileLines m_lines{m_options, m_outputRoot};
    CliReportFiles m_reportFiles{m_options, m_console};
    std::unique_ptr<BatchController> m_controller;
    Phase m_phase = Phase::notStarted;
    int m_interruptedStatus = ExitStatus::interrupted;
    QSet<QUuid> m_finishedIDs;
    QString m_startedName;
    // How far each running file is, for the terminal's bar.
    QHash<QUuid, double> m_runningFractions;
    QHash<QUuid, double> m_analysisFractions;
};
