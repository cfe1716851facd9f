#pragma once

#include "files/QCReportMaking.h"

// The window's HTML QC report: each output with its verdict against the batch's delivery target and its picture.
class QCReportMaker : public QCReportMaking {
public:
    explicit QCReportMaker(QString version);

    QString makeHTML(const QList<AudioFileItem>& items, const ProcessingSettings& settings) const override;

private:
    QString m_version;
};
