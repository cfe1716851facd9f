#include "model/DeliveryCheck.h"

#include "text/L.h"
#include "text/NumberText.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The value as the console and the report write it.
double shown(double value)
{
    return std::isfinite(value) ? NumberText::oneDecimal(value, false).toDouble() : value;
}

// Limits are given to a tenth at most; this only absorbs the binary fraction of a limit like -0.1.
constexpr double slack = 1e-9;

bool above(double value, double limit)
{
    return std::isfinite(value) ? shown(value) > limit + slack : value > 0;
}

} // namespace

namespace DeliveryMeasures {
QString rawValue(DeliveryMeasure measure)
{
    switch (measure) {
    case DeliveryMeasure::integrated:
        return u"integrated"_s;
    case DeliveryMeasure::truePeak:
        return u"truePeak"_s;
    case DeliveryMeasure::shortTermMax:
        return u"shortTermMax"_s;
    case DeliveryMeasure::momentaryMax:
        return u"momentaryMax"_s;
    case DeliveryMeasure::loudnessRange:
        return u"loudnessRange"_s;
    case DeliveryMeasure::sampleRate:
        return u"sampleRate"_s;
    case DeliveryMeasure::channels:
        return u"channels"_s;
    }
    return {};
}
} // namespace DeliveryMeasures

namespace DeliveryCheck {

DeliveryVerdict evaluate(const DeliverySpec& spec, const LoudnessMeasurement& measured)
{
    DeliveryVerdict verdict;
    verdict.spec = spec.id.isEmpty() ? spec.name : spec.id;
    verdict.specName = spec.name;
    const auto fail = [&verdict](DeliveryMeasure measure, double value) {
        verdict.failures.append(DeliveryFailure{measure, value});
    };
    if (spec.integrated) {
        // Silence has no integrated loudness and meets no target.
        const double value = measured.inputI;
        if (!std::isfinite(value) ||
            std::abs(shown(value) - spec.integrated->target) > spec.integrated->tolerance + slack) {
            fail(DeliveryMeasure::integrated, value);
        }
    }
    if (spec.truePeakMax && above(measured.inputTP, *spec.truePeakMax)) {
        fail(DeliveryMeasure::truePeak, measured.inputTP);
    }
    if (spec.shortTermMax && above(measured.shortTermMax, *spec.shortTermMax)) {
        fail(DeliveryMeasure::shortTermMax, measured.shortTermMax);
    }
    if (spec.momentaryMax && above(measured.momentaryMax, *spec.momentaryMax)) {
        fail(DeliveryMeasure::momentaryMax, measured.momentaryMax);
    }
    if (spec.loudnessRange) {
        const double value = std::isfinite(measured.inputLRA) ? shown(measured.inputLRA) : 0;
        const bool low = spec.loudnessRange->min && value < *spec.loudnessRange->min - slack;
        const bool high = spec.loudnessRange->max && value > *spec.loudnessRange->max + slack;
        if (low || high) {
            fail(DeliveryMeasure::loudnessRange, measured.inputLRA);
        }
    }
    if (spec.sampleRate && measured.sampleRate != *spec.sampleRate) {
        fail(DeliveryMeasure::sampleRate, measured.sampleRate);
    }
    if (spec.channels && measured.channels != *spec.channels) {
        fail(DeliveryMeasure::channels, measured.channels);
    }
    return verdict;
}

QString failureText(const DeliverySpec& spec, const DeliveryFailure& failure)
{
    switch (failure.measure) {
    case DeliveryMeasure::integrated:
        return L::specIntegratedMissed(failure.value, spec.integrated ? spec.integrated->target : 0,
                                       spec.integrated ? spec.integrated->tolerance : 0);
    case DeliveryMeasure::truePeak:
        return L::specTruePeakOver(failure.value, spec.truePeakMax.value_or(0));
    case DeliveryMeasure::shortTermMax:
        return L::specShortTermOver(failure.value, spec.shortTermMax.value_or(0));
    case DeliveryMeasure::momentaryMax:
        return L::specMomentaryOver(failure.value, spec.momentaryMax.value_or(0));
    case DeliveryMeasure::loudnessRange: {
        const auto& range = spec.loudnessRange;
        return L::specRangeMissed(failure.value, range ? range->min : std::nullopt, range ? range->max : std::nullopt);
    }
    case DeliveryMeasure::sampleRate:
        return L::specSampleRateMissed(qint64(failure.value), spec.sampleRate.value_or(0));
    case DeliveryMeasure::channels:
        return L::specChannelsMissed(qint64(failure.value), spec.channels.value_or(0));
    }
    return {};
}

QString failuresText(const DeliverySpec& spec, const DeliveryVerdict& verdict)
{
    QStringList parts;
    for (const DeliveryFailure& failure : verdict.failures) {
        parts.append(failureText(spec, failure));
    }
    return parts.join(u", "_s);
}

QString line(const DeliverySpec& spec, const DeliveryVerdict& verdict)
{
    // The two words stay English in every language: scripts look for them.
    return verdict.pass() ? u"PASS"_s : u"FAIL "_s + failuresText(spec, verdict);
}

QStringList failureNames(const DeliveryVerdict& verdict)
{
    QStringList names;
    for (const DeliveryFailure& failure : verdict.failures) {
        names.append(DeliveryMeasures::rawValue(failure.measure));
    }
    return names;
}

QStringList ruleTexts(const DeliverySpec& spec)
{
    QStringList rules;
    if (spec.integrated) {
        rules.append(L::specIntegratedRule(spec.integrated->target, spec.integrated->tolerance));
    }
    if (spec.truePeakMax) {
        rules.append(L::specTruePeakRule(*spec.truePeakMax));
    }
    if (spec.shortTermMax) {
        rules.append(L::specShortTermRule(*spec.shortTermMax));
    }
    if (spec.momentaryMax) {
        rules.append(L::specMomentaryRule(*spec.momentaryMax));
    }
    if (spec.loudnessRange) {
        rules.append(L::specRangeRule(spec.loudnessRange->min, spec.loudnessRange->max));
    }
    if (spec.sampleRate) {
        rules.append(L::specSampleRateRule(*spec.sampleRate));
    }
    if (spec.channels) {
        rules.append(L::specChannelsRule(*spec.channels));
    }
    return rules;
}

QString errorText(const DeliverySpecError& error)
{
    switch (error.kind) {
    case DeliverySpecError::Kind::unreadable:
        return L::specFileUnreadable(error.reason);
    case DeliverySpecError::Kind::notJson:
        return L::specFileNotJson(error.reason);
    case DeliverySpecError::Kind::notObject:
        return L::specFileNotObject();
    case DeliverySpecError::Kind::missingField:
        return L::specFileMissingField(error.field);
    case DeliverySpecError::Kind::wrongType:
        return L::specFileWrongType(error.field);
    case DeliverySpecError::Kind::outOfRange:
        return L::specFileOutOfRange(error.field);
    case DeliverySpecError::Kind::unknownField:
        return L::specFileUnknownField(error.field);
    }
    return {};
}

} // namespace DeliveryCheck
