#pragma once

#include "model/AudioFileItem.h"
#include "model/DeliverySpec.h"
#include "model/DeliveryVerdict.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One HTML page a producer can send on: the delivery target and its source, the batch's verdict, a row per file with
// its values, verdict and loudness picture (an inline PNG), the version and the date. No external file,
// script or font; it prints one file per block. In the current language.
class QCReport {
public:
    struct Row {
        AudioFileItem item;
        // The file's verdict: of the source for a check, of the output after a run; none without a delivery target.
        std::optional<DeliveryVerdict> verdict;
    };

    QCReport(std::optional<DeliverySpec> spec, double target, double ceiling);

    QString html(const QList<Row>& rows, const QString& version, const QDateTime& when) const;

    // The rows of a finished run: each item with its output's verdict.
    static QList<Row> rowsAfterRun(const QList<AudioFileItem>& items);

private:
    std::optional<DeliverySpec> m_spec;
    double m_target;
    double m_ceiling;
};
