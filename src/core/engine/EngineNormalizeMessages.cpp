#include "engine/EngineNormalizeMessages.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;
using EngineMessages::numberOf;
using EngineMessages::numberValue;

namespace EngineMessages {

QString operationOf(const EngineNormalizeRequest&)
{
    return u"normalize"_s;
}

QJsonObject toJson(const EngineNormalizeRequest& request)
{
    QJsonObject object = toJson(request.render);
    object.insert("op"_L1, operationOf(request));
    object.insert("plan"_L1, QJsonObject{{"targetLUFS"_L1, request.plan.targetLUFS},
                                         {"ceilingDBTP"_L1, request.plan.ceilingDBTP},
                                         {"limiterAllowanceDB"_L1, request.plan.limiterAllowanceDB}});
    object.insert("dualMono"_L1, request.dualMono);
    object.insert("verifies"_L1, request.verifies);
    return object;
}

template <> std::optional<EngineNormalizeRequest> fromJson(const QJsonObject& object)
{
    const auto render = fromJson<EngineRenderRequest>(object);
    const QJsonObject plan = object.value("plan"_L1).toObject();
    const auto target = numberOf(plan.value("targetLUFS"_L1));
    const auto ceiling = numberOf(plan.value("ceilingDBTP"_L1));
    const auto allowance = numberOf(plan.value("limiterAllowanceDB"_L1));
    if (!render || !target || !ceiling || !allowance || !std::isfinite(*target) || !std::isfinite(*ceiling)) {
        return std::nullopt;
    }
    return EngineNormalizeRequest{*render,
                                  {*target, *ceiling, *allowance},
                                  object.value("dualMono"_L1).toBool(),
                                  object.value("verifies"_L1).toBool()};
}

QJsonObject toJson(const EngineNormalized& normalized)
{
    if (normalized.sourceFailure) {
        return {{"sourceFailure"_L1, toJson(*normalized.sourceFailure)}};
    }
    const GainPlan& plan = normalized.plan;
    return {{"source"_L1, toJson(normalized.source)},
            {"plan"_L1, QJsonObject{{"gainDB"_L1, numberValue(plan.gain)},
                                    {"plannedLUFS"_L1, numberValue(plan.plannedLUFS)},
                                    {"plannedTruePeak"_L1, numberValue(plan.plannedTruePeak)},
                                    {"peakLimited"_L1, plan.isPeakLimited},
                                    {"limiterReductionDB"_L1, numberValue(plan.limiterReduction)}}},
            {"rendered"_L1, toJson(normalized.rendered)},
            {"sourceDecodes"_L1, normalized.sourceDecodes}};
}

template <> std::optional<EngineNormalized> fromJson(const QJsonObject& object)
{
    EngineNormalized normalized;
    if (object.contains("sourceFailure"_L1)) {
        normalized.sourceFailure = fromJson<EngineError>(object.value("sourceFailure"_L1).toObject());
        return normalized;
    }
    const auto source = fromJson<EngineMeasurement>(object.value("source"_L1).toObject());
    const auto rendered = fromJson<EngineRendered>(object.value("rendered"_L1).toObject());
    const QJsonObject plan = object.value("plan"_L1).toObject();
    const auto gain = numberOf(plan.value("gainDB"_L1));
    const auto plannedLUFS = numberOf(plan.value("plannedLUFS"_L1));
    const auto plannedTruePeak = numberOf(plan.value("plannedTruePeak"_L1));
    const auto reduction = numberOf(plan.value("limiterReductionDB"_L1));
    if (!source || !rendered || !gain || !plannedLUFS || !plannedTruePeak || !reduction) {
        return std::nullopt;
    }
    normalized.source = *source;
    normalized.rendered = *rendered;
    normalized.plan = {*gain, *plannedLUFS, *plannedTruePeak, plan.value("peakLimited"_L1).toBool(), *reduction};
    normalized.sourceDecodes = object.value("sourceDecodes"_L1).toInt(2);
    return normalized;
}

EngineRenderRequest renderRequestFor(const EngineNormalizeRequest& request, const GainPlan& plan, double sourceTruePeak)
{
    EngineRenderRequest render = request.render;
    EngineRenderSpec& spec = render.spec;
    const bool placesLoudness = !plan.isUnmeasurable();
    spec.gainDB = placesLoudness ? plan.gain : 0.0;
    spec.limiterCeilingDBTP = std::nullopt;
    spec.limiterAllowanceDB = 0;
    if (placesLoudness && request.plan.limiterAllowanceDB > 0) {
        spec.limiterCeilingDBTP = request.plan.ceilingDBTP;
        spec.limiterAllowanceDB = request.plan.limiterAllowanceDB;
    }
    render.verify = std::nullopt;
    if (placesLoudness && request.verifies) {
        render.verify =
            EngineVerifySpec{plan.plannedLUFS, plan.limiterReduction, request.plan.ceilingDBTP, request.dualMono};
        if (std::isfinite(sourceTruePeak)) {
            render.verify->sourceTruePeakDBTP = sourceTruePeak;
        }
    }
    return render;
}

} // namespace EngineMessages
