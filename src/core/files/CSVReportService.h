#pragma once

#include "model/ProcessingResult.h"

#include <QList>
#include <QString>

class CSVReportService {
public:
    virtual ~CSVReportService() = default;

    // The whole report file: header, one line per result, CR LF after each.
    virtual QString makeCSV(const QList<ProcessingResult>& results) const;
};
