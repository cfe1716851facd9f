#include "loudness/OutputFingerprint.h"

#include "loudness/JobPlanner.h"

#include <QCryptographicHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Raised whenever the render changes what it writes for the same settings. 2: loudness tags are
// dropped, AIFF carries an ID3 chunk with the cover.
constexpr int renderVersion = 2;

// asprintf() ignores the locale, so the decimal sign is a point on every system. Values that agree
// to two decimals count as equal: -14.001 and -14.00 both give "-14.00".
QString fixed(double value)
{
    return QString::asprintf("%.2f", value);
}

QString rateText(SampleRateMode mode)
{
    switch (mode) {
    case SampleRateMode::preserveOriginal:
        return u"keep"_s;
    case SampleRateMode::rate44100:
        return u"44100"_s;
    case SampleRateMode::rate48000:
        return u"48000"_s;
    }
    return u"keep"_s;
}

} // namespace

namespace OutputFingerprint {

QString canonicalText(const AudioFileItem& item, const OutputEncoding& encoding, const ProcessingSettings& settings)
{
    QStringList parts{u"render="_s + QString::number(renderVersion)};
    if (settings.normalizeLoudness) {
        parts << u"mode=normalize"_s << u"target="_s + fixed(settings.effectiveTargetLUFS())
              << u"ceiling="_s + fixed(settings.truePeakCeiling);
        // An album track's gain depends on the other tracks too.
        parts << u"album="_s + (item.albumGain ? fixed(item.albumGain->gain) : u"off"_s);
        parts << u"dualMono="_s + (settings.dualMono ? u"1"_s : u"0"_s);
    } else {
        parts << u"mode=convert"_s;
    }
    parts << u"format="_s + OutputFormatModes::rawValue(settings.outputFormatMode)
          << u"extension="_s + encoding.fileExtension
          << u"codec="_s + EngineMessages::containerName(encoding.container) + u'/' + QString::number(encoding.bitDepth)
          << u"rate="_s + rateText(settings.sampleRateMode)
          << u"depth="_s + QString::number(OutputBitDepths::rawValue(settings.bitDepth))
          << u"prefix="_s + (settings.addPrefix ? settings.prefix : QString());
    // The first track's file of a video written track by track is recorded apart from one written alone.
    if (JobPlanner::writesEveryTrack(item, encoding, settings)) {
        parts << u"tracks=all"_s;
    }
    return parts.join(u'|');
}

QString ofText(const QString& canonicalText)
{
    return QString::fromLatin1(QCryptographicHash::hash(canonicalText.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString of(const AudioFileItem& item, const OutputEncoding& encoding, const ProcessingSettings& settings)
{
    return ofText(canonicalText(item, encoding, settings));
}

} // namespace OutputFingerprint
