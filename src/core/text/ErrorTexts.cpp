#include "text/L.h"
#include "text/TextForms.h"

#include <QStringList>

#include <cmath>
#include <cstring>

using namespace TextForms;

// Why one file failed: a damaged source, a hostile folder or a failing engine.
namespace L {

QString engineStopped()
{
    return pick(QStringLiteral("The audio engine stopped unexpectedly"),
                QStringLiteral("Аудиодвижок неожиданно остановился"));
}

QString engineMissing()
{
    return pick(QStringLiteral("The audio engine is missing or could not start \u2014 reinstall Sonavel."),
                QStringLiteral("Аудиодвижок не найден или не запускается \u2014 переустановите Sonavel."));
}

QString coverNotKept()
{
    return pick(QStringLiteral("cover not kept"), QStringLiteral("обложка не сохранена"));
}

QString downmixedToStereo()
{
    return pick(QStringLiteral("downmixed to stereo"), QStringLiteral("сведено в стерео"));
}

QString outputLoudnessOff(double measuredLUFS, double plannedLUFS)
{
    const QString measured = decimal(measuredLUFS, 1);
    const QString planned = decimal(plannedLUFS, 1);
    const QString off = decimal(std::abs(measuredLUFS - plannedLUFS), 1);
    return pick(QStringLiteral("The output measures ") + measured + QStringLiteral(" LUFS, ") + off +
                    QStringLiteral(" LU from the planned ") + planned + QStringLiteral(" LUFS."),
                QStringLiteral("Громкость результата \u2014 ") + measured + QStringLiteral(" LUFS, на ") + off +
                    QStringLiteral(" LU от запланированных ") + planned + QStringLiteral(" LUFS."));
}

QString outputPeakOver(double measuredTruePeak, double ceiling)
{
    const QString measured = decimal(measuredTruePeak, 1);
    const QString limit = decimal(ceiling, 1);
    return pick(QStringLiteral("The output\u2019s true peak measures ") + measured +
                    QStringLiteral(" dBTP, above the ceiling of ") + limit + QStringLiteral(" dBTP."),
                QStringLiteral("Истинный пик результата \u2014 ") + measured + QStringLiteral(" dBTP, выше потолка ") +
                    limit + QStringLiteral(" dBTP."));
}

QString failedSourceMissing(const QString& fileName)
{
    return pick(u"Could not process \u201C" + fileName +
                    u"\u201D.\nThe file is no longer there \u2014 it was moved, renamed or deleted.",
                u"Не удалось обработать \u00AB" + fileName +
                    u"\u00BB.\nФайла больше нет \u2014 его переместили, переименовали или удалили.");
}

QString failedSourceUnreadable(const QString& fileName)
{
    return pick(u"Could not read \u201C" + fileName + u"\u201D.\nSonavel doesn\u2019t have permission to read it.",
                u"Не удалось прочитать \u00AB" + fileName + u"\u00BB.\nУ Sonavel нет прав на чтение этого файла.");
}

QString failedUnsupportedCodec(const QString& fileName)
{
    return pick(u"Could not read \u201C" + fileName + u"\u201D.\nIts audio is in a format Sonavel cannot decode.",
                u"Не удалось прочитать \u00AB" + fileName +
                    u"\u00BB.\nЗвук в этом файле записан в формате, который Sonavel не может декодировать.");
}

QString failedReadOnlyDisk(const QString& fileName)
{
    return pick(u"Could not save \u201C" + fileName +
                    u"\u201D.\nThe disk is read-only \u2014 choose an output folder on another disk.",
                u"Не удалось сохранить \u00AB" + fileName +
                    u"\u00BB.\nДиск доступен только для чтения \u2014 выберите папку вывода на другом диске.");
}

QString failedNameTooLong(const QString& fileName)
{
    return pick(u"Could not save \u201C" + fileName +
                    u"\u201D.\nThe file name is too long for the disk \u2014 shorten it or the prefix.",
                u"Не удалось сохранить \u00AB" + fileName +
                    u"\u00BB.\nИмя файла слишком длинное для диска \u2014 сократите его или префикс.");
}

QString fileEndsEarly(double endsAtSeconds, double promisedSeconds)
{
    // As few digits as tell the two apart: 0:30 of 1:00, 0:00.96 of 0:01.00.
    int decimals = 0;
    while (decimals < 3 && playTime(endsAtSeconds, decimals) == playTime(promisedSeconds, decimals)) {
        ++decimals;
    }
    const QString at = playTime(endsAtSeconds, decimals);
    const QString promised = playTime(promisedSeconds, decimals);
    return pick(QStringLiteral("The file ends at ") + at + QStringLiteral(" of the ") + promised +
                    QStringLiteral(" its header promises"),
                QStringLiteral("Файл обрывается на ") + at + QStringLiteral(" из ") + promised +
                    QStringLiteral(", обещанных его заголовком"));
}

namespace {
QString stretchList(const QList<std::pair<double, double>>& stretches)
{
    QStringList parts;
    for (const auto& [start, end] : stretches) {
        const QString from = playTime(start, 1);
        const QString to = playTime(end, 1);
        parts.append(from == to ? from : from + u'\u2013' + to);
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

QString undecodableStretches(const QList<std::pair<double, double>>& stretches)
{
    if (stretches.isEmpty()) {
        return pick(QStringLiteral("The file is damaged: part of it could not be decoded"),
                    QStringLiteral("Файл повреждён: часть его не удалось декодировать"));
    }
    const QString where = stretchList(stretches);
    return pick(QStringLiteral("The file is damaged: could not decode ") + where,
                QStringLiteral("Файл повреждён: не удалось декодировать ") + where);
}

QString renderedDespiteDamage(const QList<std::pair<double, double>>& stretches)
{
    if (stretches.isEmpty()) {
        return pick(QStringLiteral("Rendered although damaged: part of it could not be decoded"),
                    QStringLiteral("Обработан, хотя повреждён: часть его не удалось декодировать"));
    }
    const QString where = stretchList(stretches);
    return pick(QStringLiteral("Rendered although damaged: could not decode ") + where,
                QStringLiteral("Обработан, хотя повреждён: не удалось декодировать ") + where);
}

QString notSupportedAudioFile()
{
    return pick(QStringLiteral("This is not a supported audio file"),
                QStringLiteral("Это не поддерживаемый аудиофайл"));
}

QString outputChangedDuringRender()
{
    return pick(QStringLiteral("The output was changed by another program during the render"),
                QStringLiteral("Выходной файл был изменён другой программой во время обработки"));
}

QString needsMoreMemory()
{
    return pick(QStringLiteral("The file needs more memory than Sonavel allows"),
                QStringLiteral("Файлу нужно больше памяти, чем позволяет Sonavel"));
}

QString engineUnresponsive(int seconds)
{
    return pick(QStringLiteral("The audio engine did not respond for ") + QString::number(seconds) +
                    QStringLiteral(" s and was stopped"),
                QStringLiteral("Аудиодвижок не отвечал ") + QString::number(seconds) +
                    QStringLiteral(" с и был остановлен"));
}

QString engineEndedBySignal(int signal)
{
    const char* abbreviation = ::sigabbrev_np(signal);
    const QString name = abbreviation ? QStringLiteral(" (SIG") + QLatin1String(abbreviation) + u')' : QString();
    return pick(QStringLiteral("The audio engine ended on signal ") + QString::number(signal) + name,
                QStringLiteral("Аудиодвижок завершился по сигналу ") + QString::number(signal) + name);
}

} // namespace L
