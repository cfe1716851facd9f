#pragma once

#include "model/DeliverySpec.h"
#include "model/DeliveryVerdict.h"
#include "model/LoudnessMeasurement.h"

#include <QString>
#include <QStringList>

// Judges one measurement against a delivery target. Values are judged as they are shown, to one decimal, so a file
// reported at -22.5 LUFS meets -23 ±0.5.
namespace DeliveryCheck {
DeliveryVerdict evaluate(const DeliverySpec& spec, const LoudnessMeasurement& measured);

// "integrated -22.2 LUFS (target -23.0 ±0.5)", in the current language.
QString failureText(const DeliverySpec& spec, const DeliveryFailure& failure);
// The failures above joined by ", "; empty for a pass.
QString failuresText(const DeliverySpec& spec, const DeliveryVerdict& verdict);
// "PASS" or "FAIL " and the failures: the console's line after the file's name.
QString line(const DeliverySpec& spec, const DeliveryVerdict& verdict);
// The --json names of the failed measures.
QStringList failureNames(const DeliveryVerdict& verdict);
// Each rule of the delivery target, in the current language: "integrated -23.0 ±0.5 LUFS", "true peak ≤ -1.0 dBTP".
QStringList ruleTexts(const DeliverySpec& spec);
// Why a target file was not taken, naming the field, in the current language.
QString errorText(const DeliverySpecError& error);
} // namespace DeliveryCheck
