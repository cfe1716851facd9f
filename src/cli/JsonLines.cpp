#include "cli/JsonLines.h"

#include "model/DeliveryCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QJsonValue number(const std::optional<double>& value)
{
    // JSON cannot express infinity or NaN, so a value of minus infinity becomes null, just as an
    // absent one does.
    return value && std::isfinite(*value) ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QByteArray line(const QJsonObject& object)
{
    // The compact form has no line breaks, which keeps one object to one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

namespace JsonLines {

QByteArray file(const AudioFileItem& item, const std::optional<QString>& destination, const QString& status,
                const QString& message, const std::optional<DeliveryVerdict>& check)
{
    QJsonObject object{{u"source"_s, item.sourceURL.toLocalFile()},
                       {u"destination"_s, destination ? QJsonValue(*destination) : QJsonValue(QJsonValue::Null)},
                       {u"status"_s, status},
                       {u"message"_s, message}};
    if (item.measurement) {
        object.insert(u"measured"_s, QJsonObject{{u"integrated"_s, number(item.measurement->inputI)},
                                                 {u"truePeak"_s, number(item.measurement->inputTP)},
                                                 {u"loudnessRange"_s, number(item.measurement->inputLRA)},
                                                 {u"momentaryMax"_s, number(item.measurement->momentaryMax)},
                                                 {u"shortTermMax"_s, number(item.measurement->shortTermMax)}});
    } else {
        object.insert(u"measured"_s, QJsonValue::Null);
    }
    const std::optional<ProcessingResult>& result = item.result;
    if (result && (result->appliedGain || result->plannedLUFS)) {
        object.insert(u"planned"_s, QJsonObject{{u"gain"_s, number(result->appliedGain)},
                                                {u"integrated"_s, number(result->plannedLUFS)},
                                                {u"truePeak"_s, number(result->plannedTruePeak)}});
    } else {
        object.insert(u"planned"_s, QJsonValue::Null);
    }
    if (result && (result->measuredLUFS || result->measuredTruePeak)) {
        object.insert(u"output"_s, QJsonObject{{u"integrated"_s, number(result->measuredLUFS)},
                                               {u"truePeak"_s, number(result->measuredTruePeak)}});
    } else {
        object.insert(u"output"_s, QJsonValue::Null);
    }
    if (result && result->album) {
        object.insert(u"album"_s, QJsonObject{{u"folder"_s, *result->album},
                                              {u"gain"_s, number(result->albumGain)},
                                              {u"integrated"_s, number(result->albumLUFS)}});
    } else {
        object.insert(u"album"_s, QJsonValue::Null);
    }
    if (result && result->tags) {
        const LoudnessTags& tags = *result->tags;
        QJsonObject written{
            {u"reference"_s, tags.referenceLUFS},     {u"trackGain"_s, tags.trackGain},
            {u"trackPeak"_s, tags.trackPeak},         {u"albumGain"_s, number(tags.albumGain)},
            {u"albumPeak"_s, number(tags.albumPeak)}, {u"otherTags"_s, QJsonArray::fromStringList(tags.otherTags)}};
        if (tags.r128TrackGain) {
            written.insert(u"r128TrackGain"_s, *tags.r128TrackGain);
        }
        if (tags.r128AlbumGain) {
            written.insert(u"r128AlbumGain"_s, *tags.r128AlbumGain);
        }
        object.insert(u"tags"_s, written);
    }
    if (result && !result->tracks.isEmpty()) {
        QJsonArray tracks;
        for (const TrackResult& track : result->tracks) {
            QJsonObject trackObject{{u"track"_s, track.number},
                                    {u"codec"_s, track.codec},
                                    {u"sourceCodec"_s, track.sourceCodec},
                                    {u"language"_s, track.language},
                                    {u"title"_s, track.title},
                                    {u"channels"_s, track.channels},
                                    {u"measured"_s, QJsonObject{{u"integrated"_s, number(track.originalLUFS)},
                                                                {u"truePeak"_s, number(track.sourceTruePeak)},
                                                                {u"loudnessRange"_s, number(track.loudnessRange)}}},
                                    {u"gain"_s, number(track.appliedGain)},
                                    {u"output"_s, QJsonObject{{u"integrated"_s, number(track.finalLUFS)},
                                                              {u"truePeak"_s, number(track.truePeak)}}}};
            // A track written to an audio file of its own: that file, beside the first track's.
            if (!track.outputFileName.isEmpty() && destination) {
                trackObject.insert(u"destination"_s, QFileInfo(*destination).dir().filePath(track.outputFileName));
            }
            tracks.append(trackObject);
        }
        object.insert(u"tracks"_s, tracks);
    }
    const std::optional<DeliveryVerdict> verdict = check ? check : result ? result->delivery : std::nullopt;
    if (verdict) {
        object.insert(u"check"_s,
                      QJsonObject{{u"spec"_s, verdict->spec},
                                  {u"pass"_s, verdict->pass()},
                                  {u"failures"_s, QJsonArray::fromStringList(DeliveryCheck::failureNames(*verdict))}});
    }
    return line(object);
}

QByteArray summary(const CompletionSummary& summary, const std::optional<QString>& targetName, qint64 meeting,
                   qint64 checked)
{
    QJsonObject object{{u"files"_s, summary.totalProcessed},
                       {u"normalized"_s, summary.normalized},
                       {u"reachedTarget"_s, summary.normalized ? summary.reachedTarget : 0},
                       {u"converted"_s, summary.normalized ? 0 : summary.reachedTarget},
                       {u"peakLimited"_s, summary.peakLimited},
                       {u"limitedToTarget"_s, summary.limitedToTarget},
                       {u"albumTracks"_s, summary.albumTracks},
                       {u"offTarget"_s, summary.offTarget},
                       {u"unmeasurable"_s, summary.unmeasurable},
                       {u"upToDate"_s, summary.upToDate},
                       {u"renderedElsewhere"_s, summary.renderedElsewhere},
                       {u"tagged"_s, summary.tagged ? summary.reachedTarget : 0},
                       {u"failed"_s, summary.failed}};
    if (targetName) {
        object.insert(u"check"_s,
                      QJsonObject{{u"spec"_s, *targetName}, {u"pass"_s, meeting}, {u"fail"_s, checked - meeting}});
    }
    return line({{u"summary"_s, object}});
}

QByteArray checkSummary(qint64 files, const QString& spec, qint64 meeting)
{
    // Here all files count as checked, so 10 files with 7 meeting the spec give fail 3.
    return line({{u"summary"_s,
                  QJsonObject{{u"files"_s, files},
                              {u"check"_s,
                               QJsonObject{{u"spec"_s, spec}, {u"pass"_s, meeting}, {u"fail"_s, files - meeting}}}}}});
}

} // namespace JsonLines
