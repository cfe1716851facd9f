#include "model/LoudnessMeasurement.h"

std::optional<LoudnessMeasurement> LoudnessMeasurement::parse(const QString& ffmpegOutput)
{
    Q_UNUSED(ffmpegOutput)
    return std::nullopt; // filled in with the analysis service
}
