/*
 * Turns a render request into ffmpeg arguments, and turns a finished file back into stream data,
 * cover bytes or plain samples. The codec choice feeds the argument list, while the cover reader
 * first asks ffprobe for a stream index and then has ffmpeg copy that stream. Readers report
 * failure as an absent or empty result and do not fail a test themselves, so callers have to check
 * for it: two failed decodes compare equal.
 */
#include "RenderTestSupport.h"

#include "AudioFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace RenderTestSupport {

QString extensionOf(RenderContainer container)
{
    switch (container) {
    case RenderContainer::wav:
        return u"wav"_s;
    case RenderContainer::aiff:
        return u"aiff"_s;
    case RenderContainer::caf:
        return u"caf"_s;
    case RenderContainer::mp3:
        return u"mp3"_s;
    case RenderContainer::m4a:
        return u"m4a"_s;
    case RenderContainer::flac:
        return u"flac"_s;
    case RenderContainer::opus:
        return u"opus"_s;
    case RenderContainer::mka:
        return u"mka"_s;
    }
    return u"wav"_s;
}

namespace {

QStringList codecArguments(const RenderSpec& renderSpec)
{
    // Any depth other than 16 is written as 24, so a WAV gets pcm_s16le or pcm_s24le, and AIFF and
    // CAF the big-endian forms.
    const QString width = renderSpec.bitDepth == 16 ? u"16"_s : u"24"_s;
    switch (renderSpec.container) {
    case RenderContainer::wav:
        return {u"-c:a"_s, u"pcm_s"_s + width + u"le"_s};
    case RenderContainer::aiff:
    case RenderContainer::caf:
        return {u"-c:a"_s, u"pcm_s"_s + width + u"be"_s};
    case RenderContainer::mp3:
        return {u"-c:a"_s, u"libmp3lame"_s, u"-q:a"_s, u"2"_s, u"-c:v"_s, u"copy"_s};
    case RenderContainer::m4a:
        return {u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"256k"_s, u"-c:v"_s, u"copy"_s};
    case RenderContainer::flac:
        // The FLAC encoder takes 24-bit audio in 32-bit samples, hence s32.
        return {u"-c:a"_s, u"flac"_s, u"-sample_fmt"_s, renderSpec.bitDepth == 16 ? u"s16"_s : u"s32"_s,
                u"-c:v"_s, u"copy"_s};
    case RenderContainer::opus:
        return {u"-c:a"_s, u"libopus"_s, u"-b:a"_s, u"160k"_s};
    case RenderContainer::mka:
        return {u"-c:a"_s, u"libopus"_s, u"-b:a"_s, u"160k"_s, u"-c:v"_s, u"copy"_s};
    }
    return {};
}

} // namespace

QStringList programArguments(const QString& source, std::optional<double> gainDB, int rate,
                             const RenderSpec& renderSpec, const QString& output)
{
    // ffmpeg applies options to the next file named, so what follows the source belongs to the
    // output.
    QStringList arguments{u"-y"_s, u"-hide_banner"_s, u"-nostats"_s, u"-i"_s, source};
    if (gainDB) {
        // A gain of -1.5 becomes "volume=-1.50dB". A gain of 0 still adds the filter; only an
        // absent one leaves it out.
        arguments << u"-af"_s << u"volume=%1dB"_s.arg(*gainDB, 0, 'f', 2);
    }
    arguments << u"-ar"_s << QString::number(rate) << codecArguments(renderSpec) << output;
    return arguments;
}

std::optional<Probe> probe(const QString& path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(SONAVEL_TEST_FFPROBE),
                  {u"-v"_s, u"error"_s, u"-show_format"_s, u"-show_streams"_s, u"-of"_s, u"json"_s, path});
    // Waits without a time limit. The wait also returns false when the program could not be
    // started.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    Probe result;
    result.format = root.value(u"format"_s).toObject();
    for (const QJsonValue& value : root.value(u"streams"_s).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(u"codec_type"_s).toString();
        // The emptiness checks keep the first matching stream and pass over later ones.
        if (type == u"audio"_s && result.audio.isEmpty()) {
            result.audio = stream;
        } else if (type == u"video"_s && result.cover.isEmpty() &&
                   stream.value(u"disposition"_s).toObject().value(u"attached_pic"_s).toInt() == 1) {
            // Only a picture read back as the file's cover counts: one read as a video track is none.
            result.cover = stream;
        }
    }
    // A file without audio gives the same absent result as a failed run.
    if (result.audio.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

QByteArray coverBytes(const QString& path)
{
    const auto probed = probe(path);
    if (!probed || probed->cover.isEmpty()) {
        return {};
    }
    // Uses the stream's index in the whole file. Copying to image2pipe writes the stored picture
    // without encoding it again.
    const auto run = AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-i"_s, path, u"-map"_s,
                                               u"0:"_s + QString::number(probed->cover.value(u"index"_s).toInt()),
                                               u"-c"_s, u"copy"_s, u"-f"_s, u"image2pipe"_s, u"-"_s});
    return run.exitCode == 0 ? run.stdoutBytes : QByteArray();
}

QByteArray decodedS16(const QString& path)
{
    const auto run = AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-i"_s, path, u"-map"_s, u"0:a:0"_s, u"-f"_s,
                                               u"s16le"_s, u"-c:a"_s, u"pcm_s16le"_s, u"-"_s});
    return run.exitCode == 0 ? run.stdoutBytes : QByteArray();
}

} // namespace RenderTestSupport
