#include "model/LicenseInfo.h"

#include <QFile>
#include <QStringDecoder>

// Facts about the bundled ffmpeg, probed when the build was configured.
#ifndef SONAVEL_FFMPEG_VERSION_LINE
#define SONAVEL_FFMPEG_VERSION_LINE "unknown version"
#endif
#ifndef SONAVEL_FFMPEG_SUMMARY
#define SONAVEL_FFMPEG_SUMMARY "Loudness analysis and audio encoding."
#endif
#ifndef SONAVEL_LAME_VERSION
#define SONAVEL_LAME_VERSION "unknown version"
#endif

std::optional<QString> LicenseInfo::fullText(const QString& resourceFolder) const
{
    if (!licenseFileName) {
        return std::nullopt;
    }
    QFile file(resourceFolder + QLatin1Char('/') + *licenseFileName + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QList<LicenseInfo> LicenseInfo::makeBuiltIn(const QString& appVersionLine)
{
    LicenseInfo ffmpeg;
    ffmpeg.name = QStringLiteral("FFmpeg");
    ffmpeg.version = QString::fromUtf8(SONAVEL_FFMPEG_VERSION_LINE);
    ffmpeg.summary = QString::fromUtf8(SONAVEL_FFMPEG_SUMMARY);
    ffmpeg.licenseFileName = QString::fromUtf8(SONAVEL_FFMPEG_LICENSE_FILE);

    LicenseInfo lame;
    lame.name = QStringLiteral("LAME");
    lame.version = QString::fromUtf8(SONAVEL_LAME_VERSION);
    lame.summary = QStringLiteral("MP3 encoder (libmp3lame), used by FFmpeg for MP3 output.");
    lame.licenseFileName = QStringLiteral("LAME-LGPL");

    LicenseInfo app;
    app.name = QStringLiteral("Sonavel");
    app.version = appVersionLine;
    app.summary = QStringLiteral("Batch loudness normalization and audio conversion, by Velmora Tools.");

    return {ffmpeg, lame, app};
}
