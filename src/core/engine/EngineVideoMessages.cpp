#include "engine/EngineVideoMessages.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

using namespace Qt::StringLiterals;
using EngineMessages::base64;
using EngineMessages::integer;
using EngineMessages::pathOf;

namespace {

double numberOr(const QJsonValue& value, double fallback)
{
    return EngineMessages::numberOf(value).value_or(fallback);
}

QJsonObject trackJson(const EngineTrack& track)
{
    using EngineMessages::numberValue;
    return {{"stream"_L1, track.stream},
            {"number"_L1, track.number},
            {"codec"_L1, track.codec},
            {"sampleRate"_L1, track.sampleRate},
            {"channels"_L1, track.channels},
            {"bitRate"_L1, static_cast<double>(track.bitRate)},
            {"language"_L1, track.language},
            {"title"_L1, track.title},
            {"default"_L1, track.isDefault},
            {"frames"_L1, static_cast<double>(track.frames)},
            {"skippedPackets"_L1, static_cast<double>(track.skippedPackets)},
            {"integrated"_L1, numberValue(track.integrated)},
            {"truePeak"_L1, numberValue(track.truePeak)},
            {"loudnessRange"_L1, numberValue(track.loudnessRange)},
            {"relativeThreshold"_L1, numberValue(track.relativeThreshold)},
            {"momentaryMax"_L1, numberValue(track.momentaryMax)},
            {"shortTermMax"_L1, numberValue(track.shortTermMax)},
            {"blockHistogramBase64"_L1, base64(track.blockHistogram)},
            {"curveBase64"_L1, base64(track.curve)}};
}

std::optional<EngineTrack> trackOf(const QJsonObject& object)
{
    const auto integrated = EngineMessages::numberOf(object.value("integrated"_L1));
    const auto truePeak = EngineMessages::numberOf(object.value("truePeak"_L1));
    if (!integrated || !truePeak) {
        return std::nullopt;
    }
    const double quiet = -std::numeric_limits<double>::infinity();
    EngineTrack track;
    track.stream = object.value("stream"_L1).toInt();
    track.number = object.value("number"_L1).toInt();
    track.codec = object.value("codec"_L1).toString();
    track.sampleRate = object.value("sampleRate"_L1).toInt();
    track.channels = object.value("channels"_L1).toInt();
    track.bitRate = integer(object.value("bitRate"_L1));
    track.language = object.value("language"_L1).toString();
    track.title = object.value("title"_L1).toString();
    track.isDefault = object.value("default"_L1).toBool();
    track.frames = integer(object.value("frames"_L1));
    track.skippedPackets = integer(object.value("skippedPackets"_L1));
    track.integrated = *integrated;
    track.truePeak = *truePeak;
    track.loudnessRange = numberOr(object.value("loudnessRange"_L1), 0);
    track.relativeThreshold = numberOr(object.value("relativeThreshold"_L1), quiet);
    track.momentaryMax = numberOr(object.value("momentaryMax"_L1), quiet);
    track.shortTermMax = numberOr(object.value("shortTermMax"_L1), quiet);
    track.blockHistogram = QByteArray::fromBase64(object.value("blockHistogramBase64"_L1).toString().toLatin1());
    track.curve = QByteArray::fromBase64(object.value("curveBase64"_L1).toString().toLatin1());
    return track;
}

QJsonObject remuxedTrackJson(const EngineRemuxedTrack& track)
{
    return {{"stream"_L1, track.stream},
            {"sourceCodec"_L1, track.sourceCodec},
            {"codec"_L1, track.codec},
            {"substituted"_L1, track.substituted},
            {"sampleRate"_L1, track.sampleRate},
            {"channels"_L1, track.channels},
            {"bitRate"_L1, static_cast<double>(track.bitRate)},
            {"sampleFrames"_L1, static_cast<double>(track.sampleFrames)},
            {"sourceFrames"_L1, static_cast<double>(track.sourceFrames)},
            {"sourceSampleRate"_L1, track.sourceSampleRate},
            {"skippedPackets"_L1, static_cast<double>(track.skippedPackets)},
            {"undecodable"_L1, EngineMessages::stretchesValue(track.undecodable)},
            {"limiterReductionDB"_L1, track.limiterReductionDB},
            {"limiterExcessDB"_L1, track.limiterExcessDB}};
}

EngineRemuxedTrack remuxedTrackOf(const QJsonObject& object)
{
    EngineRemuxedTrack track;
    track.stream = object.value("stream"_L1).toInt();
    track.sourceCodec = object.value("sourceCodec"_L1).toString();
    track.codec = object.value("codec"_L1).toString();
    track.substituted = object.value("substituted"_L1).toBool();
    track.sampleRate = object.value("sampleRate"_L1).toInt();
    track.channels = object.value("channels"_L1).toInt();
    track.bitRate = integer(object.value("bitRate"_L1));
    track.sampleFrames = integer(object.value("sampleFrames"_L1));
    track.sourceFrames = integer(object.value("sourceFrames"_L1));
    track.sourceSampleRate = object.value("sourceSampleRate"_L1).toInt();
    track.skippedPackets = integer(object.value("skippedPackets"_L1));
    track.undecodable = EngineMessages::stretchesOf(object.value("undecodable"_L1));
    track.limiterReductionDB = object.value("limiterReductionDB"_L1).toDouble(0);
    track.limiterExcessDB = object.value("limiterExcessDB"_L1).toDouble(0);
    return track;
}

} // namespace

QString EngineMessages::operationOf(const EngineTracksRequest&)
{
    return u"tracks"_s;
}

QString EngineMessages::operationOf(const EngineRemuxRequest&)
{
    return u"remux"_s;
}

QJsonObject EngineMessages::toJson(const EngineTracksRequest& request)
{
    return {
        {"op"_L1, operationOf(request)}, {"pathBase64"_L1, base64(request.path)}, {"dualMono"_L1, request.dualMono}};
}

template <> std::optional<EngineTracksRequest> EngineMessages::fromJson(const QJsonObject& object)
{
    const auto path = pathOf(object.value("pathBase64"_L1));
    if (!path) {
        return std::nullopt;
    }
    return EngineTracksRequest{*path, object.value("dualMono"_L1).toBool()};
}

QJsonObject EngineMessages::toJson(const EngineTracks& tracks)
{
    QJsonArray list;
    for (const EngineTrack& track : tracks.tracks) {
        list.append(trackJson(track));
    }
    return {{"tracks"_L1, list}};
}

template <> std::optional<EngineTracks> EngineMessages::fromJson(const QJsonObject& object)
{
    EngineTracks tracks;
    for (const QJsonValue& value : object.value("tracks"_L1).toArray()) {
        auto track = trackOf(value.toObject());
        if (!track) {
            return std::nullopt;
        }
        tracks.tracks.append(std::move(*track));
    }
    return tracks;
}

QJsonObject EngineMessages::toJson(const EngineRemuxRequest& request)
{
    QJsonArray tracks;
    for (const EngineRemuxTrack& track : request.tracks) {
        QJsonObject fields{{"stream"_L1, track.stream}, {"gainDB"_L1, track.gainDB}};
        if (track.limiterCeilingDBTP) {
            fields.insert("limiterCeilingDBTP"_L1, *track.limiterCeilingDBTP);
            fields.insert("limiterAllowanceDB"_L1, numberValue(track.limiterAllowanceDB));
        }
        tracks.append(fields);
    }
    return {{"op"_L1, operationOf(request)},
            {"sourceBase64"_L1, base64(request.source)},
            {"outputBase64"_L1, base64(request.output)},
            {"muxer"_L1, request.muxer},
            {"tracks"_L1, tracks},
            {"dropUnsupported"_L1, request.dropUnsupported}};
}

template <> std::optional<EngineRemuxRequest> EngineMessages::fromJson(const QJsonObject& object)
{
    const auto source = pathOf(object.value("sourceBase64"_L1));
    const auto output = pathOf(object.value("outputBase64"_L1));
    if (!source || !output) {
        return std::nullopt;
    }
    EngineRemuxRequest request{
        *source, *output, object.value("muxer"_L1).toString(), {}, object.value("dropUnsupported"_L1).toBool()};
    for (const QJsonValue& value : object.value("tracks"_L1).toArray()) {
        const QJsonObject fields = value.toObject();
        EngineRemuxTrack track{fields.value("stream"_L1).toInt(-1), fields.value("gainDB"_L1).toDouble(0)};
        if (fields.contains("limiterCeilingDBTP"_L1)) {
            const QJsonValue ceiling = fields.value("limiterCeilingDBTP"_L1);
            if (!ceiling.isDouble() || !std::isfinite(ceiling.toDouble())) {
                return std::nullopt;
            }
            track.limiterCeilingDBTP = ceiling.toDouble();
            // Without an allowance the limiter takes what the peaks ask.
            track.limiterAllowanceDB =
                numberOr(fields.value("limiterAllowanceDB"_L1), std::numeric_limits<double>::infinity());
        }
        request.tracks.append(track);
    }
    return request;
}

QJsonObject EngineMessages::toJson(const EngineRemuxed& remuxed)
{
    QJsonArray tracks;
    for (const EngineRemuxedTrack& track : remuxed.tracks) {
        tracks.append(remuxedTrackJson(track));
    }
    QJsonArray dropped;
    for (const EngineDroppedStream& stream : remuxed.dropped) {
        dropped.append(QJsonObject{{"stream"_L1, stream.stream}, {"type"_L1, stream.type}, {"codec"_L1, stream.codec}});
    }
    // Decimal strings: a 64-bit inode does not fit a JSON number exactly.
    return {{"tracks"_L1, tracks},
            {"dropped"_L1, dropped},
            {"outputDevice"_L1, QString::number(remuxed.outputDevice)},
            {"outputInode"_L1, QString::number(remuxed.outputInode)}};
}

template <> std::optional<EngineRemuxed> EngineMessages::fromJson(const QJsonObject& object)
{
    EngineRemuxed remuxed;
    for (const QJsonValue& track : object.value("tracks"_L1).toArray()) {
        remuxed.tracks.append(remuxedTrackOf(track.toObject()));
    }
    for (const QJsonValue& value : object.value("dropped"_L1).toArray()) {
        const QJsonObject stream = value.toObject();
        remuxed.dropped.append({stream.value("stream"_L1).toInt(), stream.value("type"_L1).toString(),
                                stream.value("codec"_L1).toString()});
    }
    remuxed.outputDevice = object.value("outputDevice"_L1).toString().toULongLong();
    remuxed.outputInode = object.value("outputInode"_L1).toString().toULongLong();
    return remuxed;
}
