#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a delivery target rules on; the raw values are the --json failure names.
enum class DeliveryMeasure { integrated, truePeak, shortTermMax, momentaryMax, loudnessRange, sampleRate, channels };

namespace DeliveryMeasures {
QString rawValue(DeliveryMeasure measure);
}

// One rule a file missed, with the file's value (LUFS, dBTP, LU, Hz or channels).
struct DeliveryFailure {
    DeliveryMeasure measure = DeliveryMeasure::integrated;
    double value = 0;
    bool operator==(const DeliveryFailure&) const = default;
};

// How one file fared against a delivery target; it meets it when nothing failed.
struct DeliveryVerdict {
    // The built-in id, or the name of a delivery target read from a file.
    QString spec;
    QString specName;
    QList<DeliveryFailure> failures;

    bool pass() const { return failures.isEmpty(); }
    bool operator==(const DeliveryVerdict&) const = default;
};
