#include "model/LicenseInfo.h"

#include "text/LanguageManager.h"

#include <QFile>
#include <QStringDecoder>

// Facts about the FFmpeg libraries, LAME, libebur128 and TagLib, probed when the build was configured.
#ifndef SONAVEL_FFMPEG_VERSION_LINE
#define SONAVEL_FFMPEG_VERSION_LINE "unknown version"
#endif
#ifndef SONAVEL_FFMPEG_SUMMARY
#define SONAVEL_FFMPEG_SUMMARY "Decoding, resampling and encoding in the audio engine."
#endif
#ifndef SONAVEL_FFMPEG_SUMMARY_RU
#define SONAVEL_FFMPEG_SUMMARY_RU "Декодирование, передискретизация и кодирование в аудиодвижке."
#endif
#ifndef SONAVEL_LAME_VERSION
#define SONAVEL_LAME_VERSION "unknown version"
#endif
#ifndef SONAVEL_TAGLIB_VERSION
#define SONAVEL_TAGLIB_VERSION "unknown version"
#endif
#ifndef SONAVEL_EBUR128_VERSION
#define SONAVEL_EBUR128_VERSION "unknown version"
#endif

QString LicenseInfo::shownSummary() const
{
    return summaryRussian.isEmpty() ? summary : LanguageManager::pick(summary, summaryRussian);
}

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
    ffmpeg.summaryRussian = QString::fromUtf8(SONAVEL_FFMPEG_SUMMARY_RU);
    ffmpeg.licenseFileName = QString::fromUtf8(SONAVEL_FFMPEG_LICENSE_FILE);

    LicenseInfo lame;
    lame.name = QStringLiteral("LAME");
    lame.version = QString::fromUtf8(SONAVEL_LAME_VERSION);
    lame.summary = QStringLiteral("MP3 encoder (libmp3lame), used through FFmpeg's libavcodec for MP3 output.");
    lame.summaryRussian = QStringLiteral("Кодер MP3 (libmp3lame), через libavcodec из FFmpeg, для вывода в MP3.");
    lame.licenseFileName = QStringLiteral("LAME-LGPL");

    LicenseInfo ebur128;
    ebur128.name = QStringLiteral("libebur128");
    ebur128.version = QString::fromUtf8(SONAVEL_EBUR128_VERSION);
    // The meter no longer links it; its K-weighting filters and gates are built after it.
    ebur128.summary = QStringLiteral("The loudness meter's K-weighting and gating follow its design. "
                                     "MIT (Expat) licence; one header under the BSD 3-clause licence.");
    ebur128.summaryRussian = QStringLiteral("K-взвешивание и стробирование измерителя громкости следуют её "
                                            "устройству. Лицензия MIT (Expat); один заголовок — по лицензии BSD "
                                            "с тремя пунктами.");
    ebur128.licenseFileName = QStringLiteral("libebur128-MIT");

    LicenseInfo taglib;
    taglib.name = QStringLiteral("TagLib");
    taglib.version = QString::fromUtf8(SONAVEL_TAGLIB_VERSION);
    taglib.summary = QStringLiteral("Reads and writes the loudness tags of tag mode in the audio engine. "
                                    "Used under the LGPL 2.1 (also offered under the MPL 1.1).");
    taglib.summaryRussian = QStringLiteral("Читает и записывает теги громкости в режиме тегов в аудиодвижке. "
                                           "Используется по лицензии LGPL 2.1 (доступна также по MPL 1.1).");
    taglib.licenseFileName = QStringLiteral("TagLib-LGPL");

    LicenseInfo app;
    app.name = QStringLiteral("Sonavel");
    app.version = appVersionLine;
    app.summary = QStringLiteral("Batch loudness normalization and audio conversion, by Velmora Tools. "
                                 "Free software under the GPL v2 or later.");
    app.summaryRussian = QStringLiteral("Пакетная нормализация громкости и преобразование аудио, от Velmora Tools. "
                                        "Свободная программа по лицензии GPL v2 или более поздней версии.");
    app.licenseFileName = QStringLiteral("Sonavel-GPL");

    return {ffmpeg, lame, ebur128, taglib, app};
}
