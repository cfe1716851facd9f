#include "cli/CliRunSummary.h"

#include "cli/CliFileLines.h"
#include "cli/CliPaths.h"
#include "cli/CliReportFiles.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "cli/ExitStatus.h"
#include "cli/JsonLines.h"
#include "controller/BatchController.h"
#include "controller/StatusText.h"
#include "model/DeliveryCheck.h"
#include "report/QCReport.h"
#include "text/L.h"

#include <QUrl>

#include <algorithm>

CliRunSummary::CliRunSummary(const CliOptions& options, ConsoleWriter& console, BatchController& controller,
                             const CliFileLines& lines, CliReportFiles& files)
    : m_options(options)
    , m_console(console)
    , m_controller(controller)
    , m_lines(lines)
    , m_files(files)
{
}

int CliRunSummary::print()
{
    m_console.clearProgress();
    const CompletionSummary summary = m_controller.completionSummary().value_or(CompletionSummary{});
    m_console.hold();
    for (const AudioFileItem& item : m_controller.queue()) {
        if (m_options.json && !m_options.watch) {
            m_console.printJson(JsonLines::file(item,
                                                item.result ? std::optional(m_lines.outputPath(item)) : std::nullopt,
                                                m_lines.statusName(item), CliTexts::oneLine(m_lines.statusText(item))));
        }
        const bool failed = item.status.kind() == ProcessingStatus::Kind::failed;
        const std::optional<QString> details = failed ? StatusText::details(item) : std::nullopt;
        const QString detail = details ? CliTexts::detailLine(*details) : QString();
        if (!m_options.quiet) {
            m_console.printResult(m_lines.resultLine(item));
            if (!detail.isEmpty()) {
                m_console.printResult(detail);
            }
        } else if (failed) {
            m_console.printMessage(m_lines.resultLine(item));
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
    // Against a delivery target: how many outputs meet it, and the others with what they missed.
    const std::optional<DeliverySpec>& delivery = m_options.settings.deliverySpec;
    qint64 meeting = 0;
    qint64 checked = 0;
    if (delivery) {
        QStringList missed;
        for (const AudioFileItem& item : m_controller.queue()) {
            if (!item.result || !item.result->delivery) {
                continue;
            }
            ++checked;
            if (item.result->delivery->pass()) {
                ++meeting;
            } else {
                missed.append(QStringLiteral("  ") + m_lines.sourceText(item) + QStringLiteral(": ") +
                              DeliveryCheck::line(*delivery, *item.result->delivery));
            }
        }
        m_console.printResult(CliTexts::checkSummary(meeting, checked, delivery->name));
        for (const QString& line : std::as_const(missed)) {
            m_console.printResult(line);
        }
    }
    if (m_options.json && !m_options.watch) {
        m_console.printJson(JsonLines::summary(
            summary, delivery ? std::optional(delivery->id.isEmpty() ? delivery->name : delivery->id) : std::nullopt,
            meeting, checked));
    }
    m_console.release();

    bool reportFailed = false;
    // The page's rows are made only for a page that is asked for.
    if (m_files.wantsHtmlReport()) {
        reportFailed = m_files.writeHtmlReport(QCReport::rowsAfterRun(m_controller.queue()), delivery,
                                               m_controller.settings()) != std::optional(true);
    } else if (m_options.reportFile) {
        const bool anyResult = std::any_of(m_controller.queue().cbegin(), m_controller.queue().cend(),
                                           [](const AudioFileItem& item) { return item.result.has_value(); });
        m_controller.exportReportTo(QUrl::fromLocalFile(CliPaths::absoluteClean(*m_options.reportFile)));
        if (m_controller.reportError()) {
            reportFailed = true;
            m_console.printMessage(*m_controller.reportError());
        } else if (!anyResult) {
            m_console.printMessage(CliTexts::noReport());
        } else if (!m_options.quiet) {
            m_console.printMessage(
                CliTexts::reportWritten(CliTexts::displayPath(CliPaths::absoluteClean(*m_options.reportFile))));
        }
    }
    if (summary.recordProblem) {
        m_console.printMessage(L::runRecordNotWritten(*summary.recordProblem));
    }
    const bool plotsFailed = !m_files.writePlots(m_controller.queue(), m_controller.settings());
    const bool targetMissed = delivery && meeting < checked;
    return summary.failed > 0 || reportFailed || plotsFailed || targetMissed || summary.recordProblem
               ? ExitStatus::failed
               : ExitStatus::success;
}
