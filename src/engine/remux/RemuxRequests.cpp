#include "remux/RemuxRequests.h"

#include "engine/EngineVideoMessages.h"
#include "remux/TrackMeter.h"
#include "remux/VideoRemuxer.h"

#include <QByteArray>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

RenderError badRequest()
{
    return RenderError{RenderErrorKind::other, "bad request"};
}

EngineTrack messageOf(const MeasuredTrack& track)
{
    EngineTrack out;
    out.stream = track.stream;
    out.number = track.number;
    out.codec = utf8(track.codec);
    out.sampleRate = track.sampleRate;
    out.channels = track.channels;
    out.bitRate = track.bitRate;
    out.language = utf8(track.language);
    out.title = utf8(track.title);
    out.isDefault = track.isDefault;
    out.frames = track.frames;
    out.skippedPackets = track.skippedPackets;
    out.integrated = track.reading.integrated;
    out.truePeak = track.reading.truePeak;
    out.loudnessRange = track.reading.loudnessRange;
    out.relativeThreshold = track.reading.relativeThreshold;
    out.momentaryMax = track.reading.momentaryMax;
    out.shortTermMax = track.reading.shortTermMax;
    out.blockHistogram = QByteArray(reinterpret_cast<const char*>(track.blockHistogram.data()),
                                    static_cast<qsizetype>(track.blockHistogram.size()));
    out.curve =
        QByteArray(reinterpret_cast<const char*>(track.curve.data()), static_cast<qsizetype>(track.curve.size()));
    return out;
}

EngineRemuxedTrack messageOf(const RemuxedTrack& track)
{
    EngineRemuxedTrack out;
    out.stream = track.stream;
    out.sourceCodec = utf8(track.sourceCodec);
    out.codec = utf8(track.codec);
    out.substituted = track.substituted;
    out.sampleRate = track.sampleRate;
    out.channels = track.channels;
    out.bitRate = track.bitRate;
    out.sampleFrames = track.sampleFrames;
    out.sourceFrames = track.sourceFrames;
    out.sourceSampleRate = track.sourceSampleRate;
    out.skippedPackets = track.skippedPackets;
    for (const TimeStretch& stretch : track.undecodable) {
        out.undecodable.append({stretch.start, stretch.end});
    }
    out.limiterReductionDB = track.limiterReductionDB;
    out.limiterExcessDB = track.limiterExcessDB;
    return out;
}

} // namespace

RemuxRequests::Answer RemuxRequests::tracks(const QJsonObject& request, const RenderProgress& progress)
{
    const auto message = EngineMessages::fromJson<EngineTracksRequest>(request);
    if (!message) {
        return {{}, badRequest()};
    }
    std::vector<MeasuredTrack> measured;
    if (auto error = TrackMeter::measure(message->path.toStdString(), message->dualMono, measured, progress)) {
        return {{}, error};
    }
    EngineTracks answer;
    for (const MeasuredTrack& track : measured) {
        answer.tracks.append(messageOf(track));
    }
    return {EngineMessages::toJson(answer), std::nullopt};
}

RemuxRequests::Answer RemuxRequests::remux(const QJsonObject& request, const RenderProgress& progress)
{
    const auto message = EngineMessages::fromJson<EngineRemuxRequest>(request);
    if (!message) {
        return {{}, badRequest()};
    }
    RemuxSpec spec;
    spec.muxer = message->muxer.toStdString();
    spec.dropUnsupported = message->dropUnsupported;
    for (const EngineRemuxTrack& track : message->tracks) {
        RemuxTrackSpec trackSpec{track.stream, track.gainDB, std::nullopt};
        if (track.limiterCeilingDBTP) {
            trackSpec.limiter = RenderLimiter{*track.limiterCeilingDBTP, track.limiterAllowanceDB};
        }
        spec.tracks.push_back(trackSpec);
    }
    RemuxedFile written;
    if (auto error = VideoRemuxer::remux(message->source.toStdString(), message->output.toStdString(), spec, written,
                                         progress)) {
        return {{}, error};
    }
    EngineRemuxed answer;
    for (const RemuxedTrack& track : written.tracks) {
        answer.tracks.append(messageOf(track));
    }
    for (const DroppedStream& stream : written.dropped) {
        answer.dropped.append({stream.stream, utf8(stream.type), utf8(stream.codec)});
    }
    answer.outputDevice = written.outputDevice;
    answer.outputInode = written.outputInode;
    return {EngineMessages::toJson(answer), std::nullopt};
}
