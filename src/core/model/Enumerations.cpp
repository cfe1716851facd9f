#include "model/AudioCategory.h"
#include "model/OutputBitDepth.h"
#include "model/OutputFormatMode.h"
#include "model/ProcessingOutcome.h"
#include "model/SampleRateMode.h"
#include "model/SourceAudioFormat.h"
#include "text/LanguageManager.h"

namespace {

template <typename E, typename Raw, typename RawOf>
std::optional<E> findCase(const QList<E>& cases, const Raw& raw, RawOf rawOf)
{
    for (E value : cases) {
        if (rawOf(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

namespace SourceAudioFormats {

const QList<SourceAudioFormat>& allCases()
{
    using F = SourceAudioFormat;
    static const QList<SourceAudioFormat> cases{F::wav,  F::aiff, F::aif, F::mp3, F::m4a,  F::caf,
                                                F::flac, F::opus, F::ogg, F::oga, F::wv,   F::aac,
                                                F::wma,  F::mp4,  F::mov, F::mkv, F::webm, F::m4v};
    return cases;
}

QString rawValue(SourceAudioFormat format)
{
    switch (format) {
    case SourceAudioFormat::wav:
        return QStringLiteral("wav");
    case SourceAudioFormat::aiff:
        return QStringLiteral("aiff");
    case SourceAudioFormat::aif:
        return QStringLiteral("aif");
    case SourceAudioFormat::mp3:
        return QStringLiteral("mp3");
    case SourceAudioFormat::m4a:
        return QStringLiteral("m4a");
    case SourceAudioFormat::caf:
        return QStringLiteral("caf");
    case SourceAudioFormat::flac:
        return QStringLiteral("flac");
    case SourceAudioFormat::opus:
        return QStringLiteral("opus");
    case SourceAudioFormat::ogg:
        return QStringLiteral("ogg");
    case SourceAudioFormat::oga:
        return QStringLiteral("oga");
    case SourceAudioFormat::wv:
        return QStringLiteral("wv");
    case SourceAudioFormat::aac:
        return QStringLiteral("aac");
    case SourceAudioFormat::wma:
        return QStringLiteral("wma");
    case SourceAudioFormat::mp4:
        return QStringLiteral("mp4");
    case SourceAudioFormat::mov:
        return QStringLiteral("mov");
    case SourceAudioFormat::mkv:
        return QStringLiteral("mkv");
    case SourceAudioFormat::webm:
        return QStringLiteral("webm");
    case SourceAudioFormat::m4v:
        return QStringLiteral("m4v");
    }
    return {};
}

std::optional<SourceAudioFormat> fromRawValue(const QString& raw)
{
    return findCase(allCases(), raw, [](SourceAudioFormat f) { return rawValue(f); });
}

bool isLossless(SourceAudioFormat format)
{
    switch (format) {
    case SourceAudioFormat::wav:
    case SourceAudioFormat::aiff:
    case SourceAudioFormat::aif:
    case SourceAudioFormat::caf:
    case SourceAudioFormat::flac:
    case SourceAudioFormat::wv:
        return true;
    default:
        return false;
    }
}

QStringList allRawValues()
{
    QStringList values;
    for (SourceAudioFormat format : allCases()) {
        values.append(rawValue(format));
    }
    return values;
}

} // namespace SourceAudioFormats

namespace AudioCategories {

const QList<AudioCategory>& allCases()
{
    static const QList<AudioCategory> cases{AudioCategory::music, AudioCategory::ambience, AudioCategory::sfx,
                                            AudioCategory::voice, AudioCategory::other};
    return cases;
}

QString rawValue(AudioCategory category)
{
    switch (category) {
    case AudioCategory::music:
        return QStringLiteral("music");
    case AudioCategory::ambience:
        return QStringLiteral("ambience");
    case AudioCategory::sfx:
        return QStringLiteral("sfx");
    case AudioCategory::voice:
        return QStringLiteral("voice");
    case AudioCategory::other:
        return QStringLiteral("other");
    }
    return {};
}

std::optional<AudioCategory> fromRawValue(const QString& raw)
{
    return findCase(allCases(), raw, [](AudioCategory c) { return rawValue(c); });
}

} // namespace AudioCategories

namespace OutputFormatModes {

const QList<OutputFormatMode>& allCases()
{
    // The dropdown's order: lossless first, then the lossy codecs.
    using M = OutputFormatMode;
    static const QList<OutputFormatMode> cases{M::keepOriginal, M::wav, M::aiff, M::flac,
                                               M::caf,          M::mp3, M::m4a,  M::opus};
    return cases;
}

QString rawValue(OutputFormatMode mode)
{
    switch (mode) {
    case OutputFormatMode::keepOriginal:
        return QStringLiteral("keepOriginal");
    case OutputFormatMode::wav:
        return QStringLiteral("wav");
    case OutputFormatMode::aiff:
        return QStringLiteral("aiff");
    case OutputFormatMode::mp3:
        return QStringLiteral("mp3");
    case OutputFormatMode::caf:
        return QStringLiteral("caf");
    case OutputFormatMode::flac:
        return QStringLiteral("flac");
    case OutputFormatMode::opus:
        return QStringLiteral("opus");
    case OutputFormatMode::m4a:
        return QStringLiteral("m4a");
    }
    return {};
}

std::optional<OutputFormatMode> fromRawValue(const QString& raw)
{
    return findCase(allCases(), raw, [](OutputFormatMode m) { return rawValue(m); });
}

QString label(OutputFormatMode mode)
{
    switch (mode) {
    case OutputFormatMode::keepOriginal:
        return LanguageManager::pick(QStringLiteral("Keep original"), QStringLiteral("Как в оригинале"));
    case OutputFormatMode::wav:
        return QStringLiteral("WAV");
    case OutputFormatMode::aiff:
        return QStringLiteral("AIFF");
    case OutputFormatMode::mp3:
        return QStringLiteral("MP3");
    case OutputFormatMode::caf:
        return QStringLiteral("CAF");
    case OutputFormatMode::flac:
        return QStringLiteral("FLAC");
    case OutputFormatMode::opus:
        return QStringLiteral("Opus");
    case OutputFormatMode::m4a:
        return QStringLiteral("M4A");
    }
    return {};
}

} // namespace OutputFormatModes

namespace SampleRateModes {

const QList<SampleRateMode>& allCases()
{
    static const QList<SampleRateMode> cases{SampleRateMode::preserveOriginal, SampleRateMode::rate44100,
                                             SampleRateMode::rate48000};
    return cases;
}

QString rawValue(SampleRateMode mode)
{
    switch (mode) {
    case SampleRateMode::preserveOriginal:
        return QStringLiteral("preserveOriginal");
    case SampleRateMode::rate44100:
        return QStringLiteral("rate44100");
    case SampleRateMode::rate48000:
        return QStringLiteral("rate48000");
    }
    return {};
}

std::optional<SampleRateMode> fromRawValue(const QString& raw)
{
    return findCase(allCases(), raw, [](SampleRateMode m) { return rawValue(m); });
}

QString label(SampleRateMode mode)
{
    switch (mode) {
    case SampleRateMode::preserveOriginal:
        return LanguageManager::pick(QStringLiteral("Preserve original"), QStringLiteral("Как в оригинале"));
    case SampleRateMode::rate44100:
        return LanguageManager::pick(QStringLiteral("44.1 kHz"), QStringLiteral("44,1 кГц"));
    case SampleRateMode::rate48000:
        return LanguageManager::pick(QStringLiteral("48 kHz"), QStringLiteral("48 кГц"));
    }
    return {};
}

} // namespace SampleRateModes

namespace OutputBitDepths {

const QList<OutputBitDepth>& allCases()
{
    static const QList<OutputBitDepth> cases{OutputBitDepth::bit16, OutputBitDepth::bit24, OutputBitDepth::keep};
    return cases;
}

int rawValue(OutputBitDepth depth)
{
    return static_cast<int>(depth);
}

std::optional<OutputBitDepth> fromRawValue(int raw)
{
    return findCase(allCases(), raw, [](OutputBitDepth d) { return rawValue(d); });
}

QString label(OutputBitDepth depth)
{
    if (depth == OutputBitDepth::keep) {
        return LanguageManager::pick(QStringLiteral("Keep"), QStringLiteral("Как в оригинале"));
    }
    return QString::number(rawValue(depth)) + LanguageManager::pick(QStringLiteral("-bit"), QStringLiteral(" бит"));
}

} // namespace OutputBitDepths

namespace ProcessingOutcomes {

QString rawValue(ProcessingOutcome outcome)
{
    switch (outcome) {
    case ProcessingOutcome::success:
        return QStringLiteral("Success");
    case ProcessingOutcome::peakLimited:
        return QStringLiteral("Peak limited");
    case ProcessingOutcome::failed:
        return QStringLiteral("Failed");
    case ProcessingOutcome::cancelled:
        return QStringLiteral("Cancelled");
    case ProcessingOutcome::albumTrack:
        return QStringLiteral("Album gain");
    case ProcessingOutcome::offTarget:
        return QStringLiteral("Off target");
    case ProcessingOutcome::unmeasurable:
        return QStringLiteral("Too quiet or too short to measure");
    }
    return {};
}

std::optional<ProcessingOutcome> fromRawValue(const QString& raw)
{
    static const QList<ProcessingOutcome> cases{ProcessingOutcome::success,     ProcessingOutcome::peakLimited,
                                                ProcessingOutcome::failed,      ProcessingOutcome::cancelled,
                                                ProcessingOutcome::albumTrack,  ProcessingOutcome::offTarget,
                                                ProcessingOutcome::unmeasurable};
    return findCase(cases, raw, [](ProcessingOutcome o) { return rawValue(o); });
}

} // namespace ProcessingOutcomes
