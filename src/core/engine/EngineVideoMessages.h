#pragma once

#include "engine/EngineMessages.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

// The engine's requests on video files and their answers, read and written on both sides here.

// Measure every audio track of the file at `path`.
struct EngineTracksRequest {
    QByteArray path;
    bool dualMono = false;

    bool operator==(const EngineTracksRequest&) const = default;
};

// One audio track of a file as the engine measured it.
struct EngineTrack {
    // The stream's index in the file, and its place among the file's audio tracks from 1.
    int stream = 0;
    int number = 0;
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    qint64 bitRate = 0;
    QString language;
    QString title;
    bool isDefault = false;
    qint64 frames = 0;
    qint64 skippedPackets = 0;
    double integrated = 0;
    double truePeak = 0;
    double loudnessRange = 0;
    double relativeThreshold = 0;
    double momentaryMax = -std::numeric_limits<double>::infinity();
    double shortTermMax = -std::numeric_limits<double>::infinity();
    QByteArray blockHistogram = {};
    // LoudnessCurve::toBytes() of the track's loudness over time.
    QByteArray curve = {};

    bool operator==(const EngineTrack&) const = default;
};

struct EngineTracks {
    QList<EngineTrack> tracks;

    bool operator==(const EngineTracks&) const = default;
};

// The gain of one audio track in a remux.
struct EngineRemuxTrack {
    int stream = 0;
    double gainDB = 0;
    std::optional<double> limiterCeilingDBTP = std::nullopt;
    double limiterAllowanceDB = 0;

    bool operator==(const EngineRemuxTrack&) const = default;
};

// Write `source` again at `output` (created, never replaced) in its own container, every stream kept and
// the listed audio tracks normalised.
struct EngineRemuxRequest {
    QByteArray source;
    QByteArray output;
    // mp4, mov, matroska or webm.
    QString muxer;
    QList<EngineRemuxTrack> tracks;
    // A stream the container refuses is left out and named rather than failing the file.
    bool dropUnsupported = false;

    bool operator==(const EngineRemuxRequest&) const = default;
};

struct EngineRemuxedTrack {
    int stream = 0;
    QString sourceCodec;
    QString codec;
    // The source's codec has no encoder here: the container's stand-in was written.
    bool substituted = false;
    int sampleRate = 0;
    int channels = 0;
    qint64 bitRate = 0;
    qint64 sampleFrames = 0;
    qint64 sourceFrames = 0;
    int sourceSampleRate = 0;
    qint64 skippedPackets = 0;
    QList<std::pair<double, double>> undecodable = {};
    double limiterReductionDB = 0;
    double limiterExcessDB = 0;

    bool operator==(const EngineRemuxedTrack&) const = default;
};

struct EngineDroppedStream {
    int stream = 0;
    QString type;
    QString codec;

    bool operator==(const EngineDroppedStream&) const = default;
};

struct EngineRemuxed {
    QList<EngineRemuxedTrack> tracks;
    QList<EngineDroppedStream> dropped;
    quint64 outputDevice = 0;
    quint64 outputInode = 0;

    bool operator==(const EngineRemuxed&) const = default;
};

namespace EngineMessages {

QString operationOf(const EngineTracksRequest&);
QString operationOf(const EngineRemuxRequest&);

QJsonObject toJson(const EngineTracksRequest& request);
QJsonObject toJson(const EngineTracks& tracks);
QJsonObject toJson(const EngineRemuxRequest& request);
QJsonObject toJson(const EngineRemuxed& remuxed);

template <> std::optional<EngineTracksRequest> fromJson(const QJsonObject& object);
template <> std::optional<EngineTracks> fromJson(const QJsonObject& object);
template <> std::optional<EngineRemuxRequest> fromJson(const QJsonObject& object);
template <> std::optional<EngineRemuxed> fromJson(const QJsonObject& object);

} // namespace EngineMessages
