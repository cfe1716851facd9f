#pragma once

#include "cli/CliOptions.h"

class BatchController;
class CliFileLines;
class CliReportFiles;
class ConsoleWriter;

// The answers that write no audio, once the analysis is done: --dry-run's plan of renders or tags, and
// --check's verdicts against a delivery target. Each prints its lines, writes the report and plots, and returns the
// exit status.
class CliDryRun {
public:
    CliDryRun(const CliOptions& options, ConsoleWriter& console, BatchController& controller, const CliFileLines& lines,
              CliReportFiles& files);

    int printPlan();
    // --check: each file's verdict against the delivery target, the batch's count and the report; nothing else written.
    int printCheck();

private:
    // The tags a run would write, from the measurements alone.
    int printTagPlan();

    const CliOptions& m_options;
    ConsoleWriter& m_console;
    BatchController& m_controller;
    const CliFileLines& m_lines;
    CliReportFiles& m_files;
};
