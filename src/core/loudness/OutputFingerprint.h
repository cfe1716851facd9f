#pragma once

#include "loudness/OutputEncoding.h"
#include "model/AudioFileItem.h"
#include "model/ProcessingSettings.h"

#include <QString>

// A stable hash of everything that shapes one output's bytes, so a later run can tell whether the
// output it finds is what its own settings would write.
namespace OutputFingerprint {

// The settings as one line of text, each value in a fixed form.
QString canonicalText(const AudioFileItem& item, const OutputEncoding& encoding, const ProcessingSettings& settings);
// SHA-256 of a canonicalText(), in hex.
QString ofText(const QString& canonicalText);
// ofText(canonicalText()).
QString of(const AudioFileItem& item, const OutputEncoding& encoding, const ProcessingSettings& settings);

} // namespace OutputFingerprint
