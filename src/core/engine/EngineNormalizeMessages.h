#pragma once

#include "engine/EngineMessages.h"
#include "loudness/GainPlan.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One request for a job whose source is not measured yet: the engine measures the source, plans its gain with
// GainPlan as the controller would, renders and verifies, and answers with all three.

// How the engine plans the gain of such a job: NormalizationPlan::of's inputs for a file outside an album.
struct EnginePlanInputs {
    double targetLUFS = -23;
    double ceilingDBTP = -1;
    // What a true-peak limiter after the gain may take off; 0 keeps the gain linear.
    double limiterAllowanceDB = 0;

    bool operator==(const EnginePlanInputs&) const = default;
};

struct EngineNormalizeRequest {
    // The source, the output and how it is written; the gain, limiter and verification come from the plan.
    EngineRenderRequest render;
    EnginePlanInputs plan;
    // A mono source (and output) is measured as heard on two speakers.
    bool dualMono = false;
    // The output of a file with loudness to place is verified as EngineVerifySpec says.
    bool verifies = false;

    bool operator==(const EngineNormalizeRequest&) const = default;
};

struct EngineNormalized {
    // The source could not be measured, in a measure request's words: nothing was rendered.
    std::optional<EngineError> sourceFailure = std::nullopt;
    EngineMeasurement source;
    GainPlan plan;
    EngineRendered rendered;
    // How often the source was decoded: once when it was short enough to keep in memory, else twice.
    int sourceDecodes = 2;

    bool operator==(const EngineNormalized&) const = default;
};

namespace EngineMessages {

QString operationOf(const EngineNormalizeRequest&);
QJsonObject toJson(const EngineNormalizeRequest& request);
QJsonObject toJson(const EngineNormalized& normalized);
template <> std::optional<EngineNormalizeRequest> fromJson(const QJsonObject& object);
template <> std::optional<EngineNormalized> fromJson(const QJsonObject& object);

// What a job of `request` renders by `plan`: the plan's gain, the limiter where the settings allow one, the
// verification of the planned loudness (with the source's true peak, dBTP); a file with no loudness to place is
// copied without any of them. The engine renders by it; the controller's two requests come to the same.
EngineRenderRequest renderRequestFor(const EngineNormalizeRequest& request, const GainPlan& plan,
                                     double sourceTruePeak);

} // namespace EngineMessages
