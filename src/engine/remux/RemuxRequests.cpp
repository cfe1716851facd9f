#include "remux/RemuxRequests.h"

#include "remux/TrackMeter.h"
#include "remux/VideoRemuxer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QJsonValue number(double value)
{
    if (std::isnan(value)) {
        return u"nan"_s;
    }
    if (std::isinf(value)) {
        return value > 0 ? u"inf"_s : u"-inf"_s;
    }
    return value;
}

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> pathField(const QJsonObject& request, QLatin1StringView name)
{
    const QByteArray path = QByteArray::fromBase64(request.value(name).toString().toLatin1());
    if (path.isEmpty() || path.contains('\0')) {
        return std::nullopt;
    }
    return path.toStdString();
}

RemuxTrackSpec trackSpecOf(const QJsonObject& fields)
{
    RemuxTrackSpec track;
    track.stream = fields.value("stream"_L1).toInt(-1);
    track.gainDB = fields.value("gainDB"_L1).toDouble(0);
    if (const QJsonValue limiter = fields.value("limiter"_L1); limiter.isObject()) {
        const QJsonObject object = limiter.toObject();
        track.limiter =
            RenderLimiter{object.value("ceilingDBTP"_L1).toDouble(NAN),
                          object.value("maxReductionDB"_L1).toDouble(std::numeric_limits<double>::infinity())};
    }
    return track;
}

RenderError badRequest(const char* why)
{
    return RenderError{RenderErrorKind::other, why};
}

} // namespace

RemuxRequests::Answer RemuxRequests::tracks(const QJsonObject& request, const RenderProgress& progress)
{
    const auto path = pathField(request, "pathBase64"_L1);
    if (!path) {
        return {{}, badRequest("no path")};
    }
    std::vector<MeasuredTrack> measured;
    if (auto error = TrackMeter::measure(*path, request.value("dualMono"_L1).toBool(), measured, progress)) {
        return {{}, error};
    }
    QJsonArray tracks;
    for (const MeasuredTrack& track : measured) {
        const QByteArray histogram(reinterpret_cast<const char*>(track.blockHistogram.data()),
                                   static_cast<qsizetype>(track.blockHistogram.size()));
        tracks.append(QJsonObject{{"stream"_L1, track.stream},
                                  {"number"_L1, track.number},
                                  {"codec"_L1, utf8(track.codec)},
                                  {"sampleRate"_L1, track.sampleRate},
                                  {"channels"_L1, track.channels},
                                  {"bitRate"_L1, static_cast<double>(track.bitRate)},
                                  {"language"_L1, utf8(track.language)},
                                  {"title"_L1, utf8(track.title)},
                                  {"default"_L1, track.isDefault},
                                  {"frames"_L1, static_cast<double>(track.frames)},
                                  {"skippedPackets"_L1, static_cast<double>(track.skippedPackets)},
                                  {"integrated"_L1, number(track.reading.integrated)},
                                  {"truePeak"_L1, number(track.reading.truePeak)},
                                  {"loudnessRange"_L1, number(track.reading.loudnessRange)},
                                  {"relativeThreshold"_L1, number(track.reading.relativeThreshold)},
                                  {"momentaryMax"_L1, number(track.reading.momentaryMax)},
                                  {"shortTermMax"_L1, number(track.reading.shortTermMax)},
                                  {"blockHistogramBase64"_L1, QString::fromLatin1(histogram.toBase64())}});
    }
    return {QJsonObject{{"tracks"_L1, tracks}}, std::nullopt};
}

RemuxRequests::Answer RemuxRequests::remux(const QJsonObject& request, const RenderProgress& progress)
{
    const auto source = pathField(request, "sourceBase64"_L1);
    const auto output = pathField(request, "outputBase64"_L1);
    if (!source || !output) {
        return {{}, badRequest("no path")};
    }
    const QJsonObject fields = request.value("remuxSpec"_L1).toObject();
    RemuxSpec spec;
    spec.muxer = fields.value("muxer"_L1).toString().toStdString();
    spec.dropUnsupported = fields.value("dropUnsupported"_L1).toBool();
    for (const QJsonValue& track : fields.value("tracks"_L1).toArray()) {
        spec.tracks.push_back(trackSpecOf(track.toObject()));
        if (spec.tracks.back().limiter && !std::isfinite(spec.tracks.back().limiter->ceilingDBTP)) {
            return {{}, badRequest("no limiter ceiling")};
        }
    }
    RemuxedFile written;
    if (auto error = VideoRemuxer::remux(*source, *output, spec, written, progress)) {
        return {{}, error};
    }
    QJsonArray tracks;
    for (const RemuxedTrack& track : written.tracks) {
        QJsonArray undecodable;
        for (const TimeStretch& stretch : track.undecodable) {
            undecodable.append(QJsonArray{stretch.start, stretch.end});
        }
        tracks.append(QJsonObject{{"stream"_L1, track.stream},
                                  {"sourceCodec"_L1, utf8(track.sourceCodec)},
                                  {"codec"_L1, utf8(track.codec)},
                                  {"substituted"_L1, track.substituted},
                                  {"sampleRate"_L1, track.sampleRate},
                                  {"channels"_L1, track.channels},
                                  {"bitRate"_L1, static_cast<double>(track.bitRate)},
                                  {"sampleFrames"_L1, static_cast<double>(track.sampleFrames)},
                                  {"sourceFrames"_L1, static_cast<double>(track.sourceFrames)},
                                  {"sourceSampleRate"_L1, track.sourceSampleRate},
                                  {"skippedPackets"_L1, static_cast<double>(track.skippedPackets)},
                                  {"undecodable"_L1, undecodable},
                                  {"limiterReductionDB"_L1, track.limiterReductionDB},
                                  {"limiterExcessDB"_L1, track.limiterExcessDB}});
    }
    QJsonArray dropped;
    for (const DroppedStream& stream : written.dropped) {
        dropped.append(QJsonObject{
            {"stream"_L1, stream.stream}, {"type"_L1, utf8(stream.type)}, {"codec"_L1, utf8(stream.codec)}});
    }
    // Decimal strings: a 64-bit inode does not fit a JSON number exactly.
    return {QJsonObject{{"tracks"_L1, tracks},
                        {"dropped"_L1, dropped},
                        {"outputDevice"_L1, QString::number(written.outputDevice)},
                        {"outputInode"_L1, QString::number(written.outputInode)}},
            std::nullopt};
}
