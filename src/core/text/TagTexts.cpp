#include "text/L.h"
#include "text/TextForms.h"

#include <QStringList>

#include <cmath>

using namespace TextForms;

// Tag mode: loudness tags written into the files themselves.
namespace L {

namespace {

QString tagQuoted(const QString& fileName, const QString& englishBefore, const QString& englishAfter,
                  const QString& russianBefore, const QString& russianAfter)
{
    return pick(englishBefore + fileName + englishAfter, russianBefore + fileName + russianAfter);
}

QString gainText(double gain)
{
    // Tags carry hundredths of a dB.
    const QString digits = QString::number(std::fabs(gain) < 0.005 ? 0.0 : gain, 'f', 2);
    return (gain >= 0.005 ? QStringLiteral("+") : QString()) + QString(digits).replace(u'-', u'\u2212') +
           pick(QStringLiteral(" dB"), QStringLiteral(" дБ"));
}

} // namespace

QString renderCopiesMode()
{
    return pick(QStringLiteral("Render copies"), QStringLiteral("Создавать копии"));
}

QString writeTagsMode()
{
    return pick(QStringLiteral("Write loudness tags"), QStringLiteral("Записывать теги громкости"));
}

QString writeTagsToFiles(qint64 n)
{
    return pick(QStringLiteral("Write tags to ") + files(n), QStringLiteral("Записать теги в ") + files(n));
}

QString tagModeExplanation(double referenceLUFS)
{
    // In the interface's own decimal mark, as the Level panel writes its target.
    const QString reference = decimal(referenceLUFS, 1);
    return pick(QStringLiteral("Sonavel measures each file and writes ReplayGain 2.0 tags into it (R128 gains in "
                               "Opus), for players and music libraries to apply. The audio stays untouched and no "
                               "copies are made. Reference: ") +
                    reference + QStringLiteral(" LUFS."),
                QStringLiteral("Sonavel измеряет каждый файл и записывает в него теги ReplayGain 2.0 (в Opus — "
                               "усиление R128), которые применяют плееры и медиатеки. Звук остаётся нетронутым, "
                               "копии не создаются. Опорный уровень: ") +
                    reference + QStringLiteral(" LUFS."));
}

QString keepFileDates()
{
    return pick(QStringLiteral("Keep file dates"), QStringLiteral("Сохранять даты файлов"));
}

QString tagConfirmationTitle()
{
    return pick(QStringLiteral("Write loudness tags?"), QStringLiteral("Записать теги громкости?"));
}

QString tagConfirmation()
{
    return pick(QStringLiteral("Sonavel will change the tags of your files. The audio stays untouched."),
                QStringLiteral("Sonavel изменит теги ваших файлов. Звук останется нетронутым."));
}

QString tagConfirmationAccept()
{
    return pick(QStringLiteral("Write Tags"), QStringLiteral("Записать теги"));
}

QString tagsWritten()
{
    return pick(QStringLiteral("Tags written"), QStringLiteral("Теги записаны"));
}

QString tagsUpToDate()
{
    return pick(QStringLiteral("Tags up to date"), QStringLiteral("Теги актуальны"));
}

QString tagsWrittenCount(qint64 n)
{
    return pick(QStringLiteral("Tags written to ") + files(n), QStringLiteral("Теги записаны в ") + files(n));
}

QString trackGainPart(double gain, double peak)
{
    return pick(QStringLiteral("track "), QStringLiteral("трек ")) + gainText(gain) +
           pick(QStringLiteral(", peak "), QStringLiteral(", пик ")) + QString::number(peak, 'f', 6);
}

QString albumGainPart(double gain)
{
    return pick(QStringLiteral("album "), QStringLiteral("альбом ")) + gainText(gain);
}

QString otherLoudnessTagsKept(const QStringList& names)
{
    return pick(QStringLiteral("other loudness tags kept: "), QStringLiteral("прочие теги громкости оставлены: ")) +
           names.join(QStringLiteral(", "));
}

QString tagsFileNotWritable(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D.\nThe file is read-only, or Sonavel doesn\u2019t have permission to change "
                                    "it or its folder. The file is unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"),
                     QStringLiteral("\u00BB.\nФайл только для чтения, или у Sonavel нет прав на него или его папку. "
                                    "Файл не изменён."));
}

QString tagsDiskFull(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D.\nThe disk is full \u2014 free up space and try again. The file is "
                                    "unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"),
                     QStringLiteral("\u00BB.\nДиск заполнен \u2014 освободите место и повторите. Файл не изменён."));
}

QString tagsReadOnlyDisk(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D.\nThe disk is read-only. The file is unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"),
                     QStringLiteral("\u00BB.\nДиск доступен только для чтения. Файл не изменён."));
}

QString tagsUnsupportedFormat(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("\u201C"),
                     QStringLiteral("\u201D has no place for loudness tags.\nTags are written into FLAC, Ogg Vorbis, "
                                    "Opus, MP3, M4A, WavPack, WAV and AIFF files."),
                     QStringLiteral("В \u00AB"),
                     QStringLiteral("\u00BB негде хранить теги громкости.\nТеги записываются в файлы FLAC, Ogg "
                                    "Vorbis, Opus, MP3, M4A, WavPack, WAV и AIFF."));
}

QString tagsWouldChangeAudio(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Did not tag \u201C"),
                     QStringLiteral("\u201D.\nWriting its tags would have changed the audio. The file is "
                                    "unchanged."),
                     QStringLiteral("Теги \u00AB"),
                     QStringLiteral("\u00BB не записаны.\nЗапись тегов изменила бы звук. Файл не изменён."));
}

QString tagsSilentFile(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Did not tag \u201C"),
                     QStringLiteral("\u201D.\nThe file is silent: it has no loudness to tag."),
                     QStringLiteral("Теги \u00AB"),
                     QStringLiteral("\u00BB не записаны.\nФайл беззвучен: у него нет громкости для тегов."));
}

QString tagsNotWritten(const QString& fileName)
{
    return tagQuoted(fileName, QStringLiteral("Could not write the tags of \u201C"),
                     QStringLiteral("\u201D. The file is unchanged."),
                     QStringLiteral("Не удалось записать теги \u00AB"), QStringLiteral("\u00BB. Файл не изменён."));
}

} // namespace L
