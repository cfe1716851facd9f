#include "text/L.h"
#include "text/TextForms.h"

using namespace TextForms;

// Texts of the settings panels: their controls, their tips and their limits.
namespace L {

QString limitPeaks()
{
    return pick(QStringLiteral("Limit peaks to reach the target"),
                QStringLiteral("Ограничивать пики, чтобы достичь цели"));
}

QString keepAlbumLoudness()
{
    return pick(QStringLiteral("Keep loudness between tracks (album)"),
                QStringLiteral("Сохранять громкость между треками (альбом)"));
}

QString dualMono()
{
    return pick(QStringLiteral("Treat mono files as played on two speakers (dual mono)"),
                QStringLiteral("Считать моно-файлы звучащими на двух колонках (двойное моно)"));
}

QString skipUpToDate()
{
    return pick(QStringLiteral("Skip files already done with these settings"),
                QStringLiteral("Пропускать уже обработанные с этими настройками"));
}

QString albumGain()
{
    return pick(QStringLiteral("Album gain"), QStringLiteral("Усиление альбома"));
}

QString albumLoudness()
{
    return pick(QStringLiteral("Album loudness"), QStringLiteral("Громкость альбома"));
}

QString normalizeLoudness()
{
    return pick(QStringLiteral("Normalize loudness"), QStringLiteral("Нормализовать громкость"));
}

QString truePeakCeiling()
{
    return pick(QStringLiteral("True Peak Ceiling"), QStringLiteral("Потолок пика"));
}

QString noFolderSelected()
{
    return pick(QStringLiteral("No folder selected"), QStringLiteral("Папка не выбрана"));
}

QString revealWhenComplete()
{
    return pick(QStringLiteral("Reveal in file manager when complete"),
                QStringLiteral("Открыть в файловом менеджере по завершении"));
}

QString warnInsideSource()
{
    return pick(QStringLiteral("The output folder overlaps your imported files. Exports will be kept separate, but "
                               "choosing a folder outside the source is recommended."),
                QStringLiteral("Папка вывода пересекается с импортированными файлами. Экспорт останется отдельным, "
                               "но рекомендуется выбрать папку вне источника."));
}

QString warnNotWritable()
{
    return pick(QStringLiteral("Sonavel can't write to this folder. Choose a different destination."),
                QStringLiteral("Sonavel не может писать в эту папку. Выберите другое назначение."));
}

QString allowedRange(double minimum, double maximum, const QString& unit)
{
    // The bounds as the number fields show them.
    const QString low = decimal(minimum, 1);
    const QString high = decimal(maximum, 1);
    return pick(QStringLiteral("From ") + low + QStringLiteral(" to ") + high + u' ' + unit,
                QStringLiteral("От ") + low + QStringLiteral(" до ") + high + u' ' + unit);
}

QString fixTarget(double minimum, double maximum)
{
    const QString low = decimal(minimum, 1);
    const QString high = decimal(maximum, 1);
    return pick(u"Fix the target loudness: from " + low + u" to " + high + u" LUFS",
                u"Исправьте целевую громкость: от " + low + u" до " + high + u" LUFS");
}

QString fixCeiling(double minimum, double maximum)
{
    const QString low = decimal(minimum, 1);
    const QString high = decimal(maximum, 1);
    return pick(u"Fix the true-peak ceiling: from " + low + u" to " + high + u" dBTP",
                u"Исправьте потолок истинного пика: от " + low + u" до " + high + u" dBTP");
}

QString targetLoudness()
{
    return pick(QStringLiteral("Target Loudness"), QStringLiteral("Целевая громкость"));
}

QString settings()
{
    return pick(QStringLiteral("Settings"), QStringLiteral("Настройки"));
}

QString showSettings()
{
    return pick(QStringLiteral("Show the settings"), QStringLiteral("Показать настройки"));
}

QString hideSettings()
{
    return pick(QStringLiteral("Fold the settings into this line, so the queue shows more files"),
                QStringLiteral("Свернуть настройки в эту строку, чтобы очередь показывала больше файлов"));
}

QString loudnessUnchanged()
{
    return pick(QStringLiteral("Loudness unchanged"), QStringLiteral("Громкость без изменений"));
}

QString acceptDamaged()
{
    return pick(QStringLiteral("Accept damaged files"), QStringLiteral("Принимать повреждённые файлы"));
}

QString acceptDamagedHint()
{
    return pick(QStringLiteral("A file with undecodable stretches is rendered without them, with a warning, "
                               "instead of failing."),
                QStringLiteral("Файл с недекодируемыми участками обрабатывается без них, с предупреждением, "
                               "а не завершается ошибкой."));
}

QString albumTip()
{
    return pick(QStringLiteral("Gives every track of a folder the album's one gain, so quiet and loud songs keep "
                               "their difference. Use it for albums and other sets heard in order."),
                QStringLiteral("Даёт всем трекам папки одно усиление альбома, и тихие и громкие песни сохраняют "
                               "разницу. Для альбомов и других подборок, которые слушают подряд."));
}

QString dualMonoTip()
{
    return pick(QStringLiteral("Measures a mono file as heard on two speakers, 3 dB louder than on one. Use it when "
                               "mono files will play in stereo, as most speech and podcasts do."),
                QStringLiteral("Измеряет моно-файл так, как он звучит на двух колонках, на 3 дБ громче, чем на "
                               "одной. Для моно-файлов, которые будут звучать в стерео, как обычно речь и подкасты."));
}

QString limitPeaksTip()
{
    return pick(QStringLiteral("Lets a limiter take the loudest peaks down, so quiet files with sharp peaks still "
                               "reach the target. Use it for speech and dynamic music; leave it off for mastered "
                               "music."),
                QStringLiteral("Лимитер снимает самые громкие пики, и тихие файлы с резкими пиками всё же достигают "
                               "цели. Для речи и динамичной музыки; для готового мастера не нужен."));
}

QString skipUpToDateTip()
{
    return pick(QStringLiteral("Leaves out files whose output in this folder was made from the same source with "
                               "the same settings. Use it to rerun a large batch after adding a few files."),
                QStringLiteral("Пропускает файлы, результат которых в этой папке уже сделан из того же источника с "
                               "теми же настройками. Для повторного запуска большой пачки после добавления файлов."));
}

} // namespace L
