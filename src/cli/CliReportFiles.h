#pragma once

#include "cli/CliOptions.h"
#include "report/QCReport.h"

#include <QList>
#include <QString>

#include <optional>

class ConsoleWriter;
struct AudioFileItem;
struct ProcessingSettings;

// What a batch writes besides audio: --report's file (a CSV table or the QC page) and --plot's pictures.
class CliReportFiles {
public:
    CliReportFiles(const CliOptions& options, ConsoleWriter& console);

    // Whether --report names a QC page (.html).
    bool wantsHtmlReport() const;
    // Writes the QC page when the report's name ends in .html; none when it does not, else whether it was written.
    std::optional<bool> writeHtmlReport(const QList<QCReport::Row>& rows, const std::optional<DeliverySpec>& delivery,
                                        const ProcessingSettings& settings);
    // Writes `contents` at --report's path and says so; false when it could not be written.
    bool writeReportFile(const QString& contents);
    // One picture per measured file into --plot's folder; false when one could not be written.
    bool writePlots(const QList<AudioFileItem>& queue, const ProcessingSettings& settings);

private:
    const CliOptions& m_options;
    ConsoleWriter& m_console;
};
