#include "cli/CliReportFiles.h"

#include "cli/CliPaths.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "controller/BuildInfo.h"
#include "files/ReportFileWriter.h"
#include "model/AudioFileItem.h"
#include "model/ProcessingSettings.h"
#include "plot/LoudnessPlot.h"
#include "text/L.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

namespace {

// Numbered pictures tried after the source's own name is taken.
constexpr int maxPlotNumber = 10000;

} // namespace

CliReportFiles::CliReportFiles(const CliOptions& options, ConsoleWriter& console)
    : m_options(options)
    , m_console(console)
{
}

bool CliReportFiles::wantsHtmlReport() const
{
    return m_options.reportFile && m_options.reportFile->endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

std::optional<bool> CliReportFiles::writeHtmlReport(const QList<QCReport::Row>& rows,
                                                    const std::optional<DeliverySpec>& delivery,
                                                    const ProcessingSettings& settings)
{
    if (!wantsHtmlReport()) {
        return std::nullopt;
    }
    const double target =
        delivery && delivery->integrated ? delivery->integrated->target : settings.effectiveTargetLUFS();
    const double ceiling = delivery && delivery->truePeakMax ? *delivery->truePeakMax : settings.truePeakCeiling;
    const QString page =
        QCReport(delivery, target, ceiling).html(rows, BuildInfo::appVersion(), QDateTime::currentDateTime());
    return writeReportFile(page);
}

bool CliReportFiles::writeReportFile(const QString& contents)
{
    const QString path = CliPaths::absoluteClean(*m_options.reportFile);
    if (const std::optional<QString> reason = ReportFileWriter::write(QUrl::fromLocalFile(path), contents)) {
        m_console.printMessage(L::reportNotSaved(*reason));
        return false;
    }
    if (!m_options.quiet) {
        m_console.printMessage(CliTexts::reportWritten(CliTexts::displayPath(path)));
    }
    return true;
}

bool CliReportFiles::writePlots(const QList<AudioFileItem>& queue, const ProcessingSettings& settings)
{
    if (!m_options.plotFolder) {
        return true;
    }
    const QString folder = CliPaths::absoluteClean(*m_options.plotFolder);
    if (!QDir().mkpath(folder)) {
        m_console.printMessage(CliTexts::plotFailed(CliTexts::displayPath(folder)));
        return false;
    }
    qsizetype written = 0;
    bool ok = true;
    for (const AudioFileItem& item : queue) {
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
