#include "model/DeliverySpec.h"

#include "model/EngineLimits.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

DeliverySpec make(const QString& id, const QString& name, const QString& source, double target, double tolerance,
                  double truePeakMax)
{
    DeliverySpec spec;
    spec.id = id;
    spec.name = name;
    spec.source = source;
    spec.integrated = DeliverySpec::Integrated{target, tolerance};
    spec.truePeakMax = truePeakMax;
    return spec;
}

QList<DeliverySpec> makeBuiltIn()
{
    DeliverySpec shortForm = make(u"ebu-r128-s1"_s, u"EBU R128 S1"_s,
                                  u"EBU R 128 s1 (2016): loudness parameters for short-form content"_s, -23, 0.5, -1);
    shortForm.shortTermMax = -18;
    return {
        make(u"ebu-r128"_s, u"EBU R128"_s, u"EBU R 128 (2020) with EBU Tech 3341 and 3342"_s, -23, 0.5, -1),
        shortForm,
        make(u"atsc-a85"_s, u"ATSC A/85"_s, u"ATSC A/85:2013, Recommended Practice"_s, -24, 2, -2),
        make(u"arib-tr-b32"_s, u"ARIB TR-B32"_s, u"ARIB TR-B32, operational guideline for loudness"_s, -24, 1, -1),
        make(u"op-59"_s, u"OP-59"_s, u"Free TV Australia Operational Practice OP-59"_s, -24, 1, -2),
        make(u"apple-podcasts"_s, u"Apple Podcasts"_s, u"Apple Podcasts audio requirements"_s, -16, 1, -1),
        make(u"spotify"_s, u"Spotify"_s, u"Spotify for Artists: loudness normalization"_s, -14, 1, -1),
        make(u"youtube"_s, u"YouTube"_s, u"YouTube playback reference level (-14 LUFS)"_s, -14, 1, -1),
        make(u"amazon-music"_s, u"Amazon Music"_s, u"Amazon Music audio specifications for distribution"_s, -14, 1, -2),
    };
}

DeliverySpecError fieldError(DeliverySpecError::Kind kind, const QString& field)
{
    return DeliverySpecError{kind, field, {}};
}

// A number within [low, high], or the error naming `field`.
std::optional<DeliverySpecError> readNumber(const QJsonObject& object, const QString& key, const QString& field,
                                            double low, double high, std::optional<double>& out)
{
    if (!object.contains(key)) {
        return std::nullopt;
    }
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return fieldError(DeliverySpecError::Kind::wrongType, field);
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < low || number > high) {
        return fieldError(DeliverySpecError::Kind::outOfRange, field);
    }
    out = number;
    return std::nullopt;
}

std::optional<DeliverySpecError> readWhole(const QJsonObject& object, const QString& key, double low, double high,
                                           std::optional<int>& out)
{
    std::optional<double> number;
    if (auto error = readNumber(object, key, key, low, high, number)) {
        return error;
    }
    if (number) {
        if (*number != std::floor(*number)) {
            return fieldError(DeliverySpecError::Kind::wrongType, key);
        }
        out = int(*number);
    }
    return std::nullopt;
}

std::optional<DeliverySpecError> unknownIn(const QJsonObject& object, const QStringList& known, const QString& prefix)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            return fieldError(DeliverySpecError::Kind::unknownField, prefix + it.key());
        }
    }
    return std::nullopt;
}

} // namespace

const QList<DeliverySpec>& DeliverySpec::builtIn()
{
    static const QList<DeliverySpec> specs = makeBuiltIn();
    return specs;
}

std::optional<DeliverySpec> DeliverySpec::withId(const QString& id)
{
    for (const DeliverySpec& spec : builtIn()) {
        if (spec.id == id) {
            return spec;
        }
    }
    return std::nullopt;
}

QString DeliverySpec::builtInIds()
{
    QStringList ids;
    for (const DeliverySpec& spec : builtIn()) {
        ids.append(spec.id);
    }
    return ids.join(u", "_s);
}

Result<DeliverySpec, DeliverySpecError> DeliverySpec::fromJson(const QByteArray& json)
{
    using Kind = DeliverySpecError::Kind;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return DeliverySpecError{Kind::notJson, {}, parseError.errorString()};
    }
    if (!document.isObject()) {
        return DeliverySpecError{Kind::notObject, {}, {}};
    }
    const QJsonObject object = document.object();
    if (auto error = unknownIn(object,
                               {u"name"_s, u"source"_s, u"integrated"_s, u"truePeakMax"_s, u"shortTermMax"_s,
                                u"momentaryMax"_s, u"loudnessRange"_s, u"sampleRate"_s, u"channels"_s},
                               {})) {
        return *error;
    }
    DeliverySpec spec;
    if (!object.contains(u"name"_s)) {
        return fieldError(Kind::missingField, u"name"_s);
    }
    if (!object.value(u"name"_s).isString() || object.value(u"name"_s).toString().trimmed().isEmpty()) {
        return fieldError(Kind::wrongType, u"name"_s);
    }
    spec.name = object.value(u"name"_s).toString().trimmed();
    if (object.contains(u"source"_s)) {
        if (!object.value(u"source"_s).isString()) {
            return fieldError(Kind::wrongType, u"source"_s);
        }
        spec.source = object.value(u"source"_s).toString().trimmed();
    }
    // Loudness limits as far as the meter reads and the level controls reach.
    constexpr double lowest = -70;
    constexpr double highest = 0;
    if (object.contains(u"integrated"_s)) {
        const QJsonValue value = object.value(u"integrated"_s);
        if (!value.isObject()) {
            return fieldError(Kind::wrongType, u"integrated"_s);
        }
        const QJsonObject rule = value.toObject();
        if (auto error = unknownIn(rule, {u"target"_s, u"tolerance"_s}, u"integrated."_s)) {
            return *error;
        }
        if (!rule.contains(u"target"_s)) {
            return fieldError(Kind::missingField, u"integrated.target"_s);
        }
        std::optional<double> target;
        std::optional<double> tolerance;
        if (auto error = readNumber(rule, u"target"_s, u"integrated.target"_s, EngineLimits::minTargetLUFS,
                                    EngineLimits::maxTargetLUFS, target)) {
            return *error;
        }
        if (auto error = readNumber(rule, u"tolerance"_s, u"integrated.tolerance"_s, 0, 20, tolerance)) {
            return *error;
        }
        spec.integrated = Integrated{*target, tolerance.value_or(1.0)};
    }
    if (auto error = readNumber(object, u"truePeakMax"_s, u"truePeakMax"_s, EngineLimits::minCeilingDBTP,
                                EngineLimits::maxCeilingDBTP, spec.truePeakMax)) {
        return *error;
    }
    if (auto error = readNumber(object, u"shortTermMax"_s, u"shortTermMax"_s, lowest, highest, spec.shortTermMax)) {
        return *error;
    }
    if (auto error = readNumber(object, u"momentaryMax"_s, u"momentaryMax"_s, lowest, highest, spec.momentaryMax)) {
        return *error;
    }
    if (object.contains(u"loudnessRange"_s)) {
        const QJsonValue value = object.value(u"loudnessRange"_s);
        if (!value.isObject()) {
            return fieldError(Kind::wrongType, u"loudnessRange"_s);
        }
        const QJsonObject rule = value.toObject();
        if (auto error = unknownIn(rule, {u"min"_s, u"max"_s}, u"loudnessRange."_s)) {
            return *error;
        }
        Range range;
        if (auto error = readNumber(rule, u"min"_s, u"loudnessRange.min"_s, 0, 50, range.min)) {
            return *error;
        }
        if (auto error = readNumber(rule, u"max"_s, u"loudnessRange.max"_s, 0, 50, range.max)) {
            return *error;
        }
        if (!range.min && !range.max) {
            return fieldError(Kind::missingField, u"loudnessRange.max"_s);
        }
        if (range.min && range.max && *range.min > *range.max) {
            return fieldError(Kind::outOfRange, u"loudnessRange.min"_s);
        }
        spec.loudnessRange = range;
    }
    if (auto error = readWhole(object, u"sampleRate"_s, 8000, 768000, spec.sampleRate)) {
        return *error;
    }
    if (auto error = readWhole(object, u"channels"_s, 1, 64, spec.channels)) {
        return *error;
    }
    return spec;
}

Result<DeliverySpec, DeliverySpecError> DeliverySpec::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return DeliverySpecError{DeliverySpecError::Kind::unreadable, {}, file.errorString()};
    }
    // A delivery target is a few hundred bytes; anything past 1 MB is not one.
    const QByteArray bytes = file.read(1024 * 1024);
    return fromJson(bytes);
}
