/*
 * Sorts engine error kinds into causes and writes analysis failures as text. unreadable() builds
 * the error, keeping the engine's words both with and without their kind.
 * describeAnalysisFailure() later passes it to describe(), which names the kind and puts the
 * reason or message, where it has one to show, through quoted().
 */
#include "loudness/LoudnessAnalysisError.h"

namespace {

// A text value written between double quotes with its special characters escaped.
QString quoted(const QString& text)
{
    QString out;
    // Room for the text and its two quotes; escapes lengthen the string, which then grows by
    // itself.
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        // Works on single UTF-16 units: both halves of a surrogate pair fall to the default branch
        // and are copied in order, so the character survives.
        const char16_t code = c.unicode();
        switch (code) {
        case u'\\':
        case u'\'':
        case u'"':
            out += QLatin1Char('\\');
            out += c;
            break;
        case u'\0':
            out += QStringLiteral("\\0");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (code < 0x20 || code == 0x7f) {
                out += QStringLiteral("\\u{") + QString::number(code, 16) + QLatin1Char('}');
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString describe(const LoudnessAnalysisError& error)
{
    switch (error.kind) {
    case LoudnessAnalysisError::Kind::unreadable:
        return QStringLiteral("unreadable(") + quoted(error.reason) + QLatin1Char(')');
    case LoudnessAnalysisError::Kind::engineStopped:
        return QStringLiteral("engineStopped");
    case LoudnessAnalysisError::Kind::cancelled:
        return QStringLiteral("cancelled");
    case LoudnessAnalysisError::Kind::engineMissing:
        return error.message.isEmpty() ? QStringLiteral("engineMissing")
                                       : QStringLiteral("engineMissing(") + quoted(error.message) + QLatin1Char(')');
    }
    return {};
}

} // namespace

QString describeAnalysisFailure(const AnalysisFailure& failure)
{
    return describe(failure);
}

LoudnessAnalysisError LoudnessAnalysisError::unreadable(const QString& engineKind, const QString& message)
{
    // Kinds not named below keep this cause, so a new engine kind counts as damage until it gets a
    // branch.
    Cause cause = Cause::damaged;
    if (engineKind == QLatin1String("sourceMissing")) {
        cause = Cause::missing;
    } else if (engineKind == QLatin1String("permissionDenied")) {
        cause = Cause::permissionDenied;
    } else if (engineKind == QLatin1String("decoderFailed") || engineKind == QLatin1String("noAudioStream")) {
        cause = Cause::unsupportedCodec;
    }
    // With "decoderFailed" and "bad header" the reason reads "decoderFailed: bad header" and the
    // message "bad header"; signal and quietSeconds stay 0.
    return {Kind::unreadable, engineKind + QStringLiteral(": ") + message, cause, message};
}
