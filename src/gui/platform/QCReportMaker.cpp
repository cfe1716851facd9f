#include "platform/QCReportMaker.h"

#include "report/QCReport.h"

#include <QDateTime>

QCReportMaker::QCReportMaker(QString version)
    : m_version(std::move(version))
{
}

QString QCReportMaker::makeHTML(const QList<AudioFileItem>& items, const ProcessingSettings& settings) const
{
    // The files of the batch: those the run reached.
    QList<AudioFileItem> reached;
    for (const AudioFileItem& item : items) {
        if (item.result) {
            reached.append(item);
        }
    }
    return QCReport(settings.deliverySpec, settings.effectiveTargetLUFS(), settings.truePeakCeiling)
        .html(QCReport::rowsAfterRun(reached), m_version, QDateTime::currentDateTime());
}
