#include "text/L.h"
#include "text/TextForms.h"

#include <QStringList>

using namespace TextForms;
using namespace Qt::StringLiterals;

// Texts of video files: their audio tracks, the codecs they are written with, the streams left out.
namespace L {

QString audioTrackCount(int count)
{
    return pick(num(count) + u" "_s + englishPlural(count, u"audio track"_s, u"audio tracks"_s),
                num(count) + u" "_s + russianPlural(count, u"аудиодорожка"_s, u"аудиодорожки"_s, u"аудиодорожек"_s));
}

QString trackNumber(int number)
{
    return pick(u"Track %1"_s.arg(number), u"Дорожка %1"_s.arg(number));
}

QString trackWrittenAs(int number, const QString& sourceCodec, const QString& writtenCodec)
{
    const QString source = sourceCodec.toUpper();
    const QString written = writtenCodec.toUpper();
    return pick(u"Track %1 (%2) written as %3"_s.arg(number).arg(source, written),
                u"Дорожка %1 (%2) записана как %3"_s.arg(number).arg(source, written));
}

QString streamsLeftOut(const QStringList& streams)
{
    const QString list = streams.join(u", "_s);
    return pick(u"Left out, as the container cannot hold them: "_s + list,
                u"Не сохранены, так как контейнер не может их хранить: "_s + list);
}

QString streamDescription(int stream, const QString& codec, const QString& type)
{
    return pick(u"stream %1 (%2 %3)"_s.arg(stream).arg(codec, type),
                u"поток %1 (%2 %3)"_s.arg(stream).arg(codec, type));
}

QString failedStreamNotKept(const QString& fileName)
{
    return pick(u"Could not write \u201C"_s + fileName +
                    u"\u201D.\nOne of its streams cannot be kept in its container; leave such streams out to write "
                    u"the rest."_s,
                u"Не удалось записать \u00AB"_s + fileName +
                    u"\u00BB.\nОдин из его потоков нельзя сохранить в его контейнере; исключите такие потоки, чтобы "
                    u"записать остальное."_s);
}

QString audioOfVideoFiles()
{
    return pick(u"Audio of video files"_s, u"Аудио видеофайлов"_s);
}

QString firstAudioTrack()
{
    return pick(u"first track"_s, u"первая дорожка"_s);
}

QString everyAudioTrack()
{
    return pick(u"every track"_s, u"каждая дорожка"_s);
}

QString audioTrackNotWritten(int track)
{
    return pick(u"Audio track %1 could not be written."_s.arg(track),
                u"Не удалось записать аудиодорожку %1."_s.arg(track));
}

QString tracksAlreadyWritten(const QStringList& fileNames)
{
    return pick(u"Already written for the tracks before it, and kept: "_s,
                u"Уже записано для дорожек до неё и сохранено: "_s) +
           fileNames.join(u", "_s) + u'.';
}

} // namespace L
