#pragma once

#include "cli/CliOptions.h"

class BatchController;
class CliFileLines;
class CliReportFiles;
class ConsoleWriter;

// The end of a batch on the console: each file's result line, the completion screen's counts, the tally
// against a delivery target, and the report, plots and run-record problem that decide the exit status.
class CliRunSummary {
public:
    CliRunSummary(const CliOptions& options, ConsoleWriter& console, BatchController& controller,
                  const CliFileLines& lines, CliReportFiles& files);

    // Prints it all and returns the exit status.
    int print();

private:
    const CliOptions& m_options;
    ConsoleWriter& m_console;
    BatchController& m_controller;
    const CliFileLines& m_lines;
    CliReportFiles& m_files;
};
