#pragma once

#include "model/ProcessingOutcome.h"

#include <QString>

#include <optional>

// One rendered file; also one row of the report.
struct ProcessingResult {
    QString sourceFileName;
    QString outputFileName;
    std::optional<double> originalLUFS;
    std::optional<double> finalLUFS;
    std::optional<double> appliedGain;
    std::optional<double> truePeak;
    ProcessingOutcome outcome = ProcessingOutcome::success;
    std::optional<QString> warningMessage;

    bool operator==(const ProcessingResult&) const = default;
};
