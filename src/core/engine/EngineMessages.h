#pragma once

#include "engine/EngineContainer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <utility>

// The requests and answers between the controller and sonavel-engine, and their JSON: both sides read and
// write them here only (the line protocol itself is described in EngineProtocol.h).

// Measure the file at `path` (its bytes, whatever they are).
struct EngineMeasureRequest {
    QByteArray path;
    // A mono file is measured as heard on two speakers.
    bool dualMono = false;

    bool operator==(const EngineMeasureRequest&) const = default;
};

// What the engine read from one file.
struct EngineMeasurement {
    double integrated = 0;        // LUFS, -inf for silence
    double truePeak = 0;          // dBTP
    double loudnessRange = 0;     // LU
    double relativeThreshold = 0; // LUFS
    // LUFS: the loudest 400 ms block and 3 s window; -inf when none sounds or the engine sent none.
    double momentaryMax = -std::numeric_limits<double>::infinity();
    double shortTermMax = -std::numeric_limits<double>::infinity();
    int sampleRate = 0;
    int channels = 0;
    qint64 frames = 0;
    // GatedBlockHistogram::toBytes() of the file's gated blocks; empty when the engine sent none.
    QByteArray blockHistogram = {};
    // LoudnessCurve::toBytes() of the loudness over time; empty when the engine sent none.
    QByteArray curve = {};

    bool operator==(const EngineMeasurement&) const = default;
};

// What the engine is asked to write: the container names the codec family.
struct EngineRenderSpec {
    EngineContainer container = EngineContainer::wav;
    // 16, 24 or keepSourceBitDepth; PCM and FLAC only.
    int bitDepth = 24;
    // Hz; 0 keeps the source's. The engine moves a rate the codec cannot take to one it can.
    int sampleRate = 0;
    double gainDB = 0;
    bool copyCover = true;
    // A true-peak limiter after the gain at this ceiling (dBTP), allowed to take off at most
    // `limiterAllowanceDB`; absent, the gain stays linear.
    std::optional<double> limiterCeilingDBTP = std::nullopt;
    double limiterAllowanceDB = 0;
    // The source's audio track to render, counted from 0 among its audio streams; absent, the first.
    std::optional<int> audioTrack = std::nullopt;

    bool operator==(const EngineRenderSpec&) const = default;
};

// How the engine verifies a normalised render: it measures what it wrote (PCM and FLAC as the samples go to the
// encoder, a lossy file by decoding it) and renders again until the output holds the plan: a limited output short
// of `plannedLUFS` with the gain raised within the allowance, a lossy one over the ceiling under a lower ceiling
// or gain.
struct EngineVerifySpec {
    double plannedLUFS = 0;
    // What the plan leaves to the limiter, in dB, of the render's allowance.
    double plannedLimiterReductionDB = 0;
    double ceilingDBTP = -1;
    // A mono output is measured as heard on two speakers.
    bool dualMono = false;
    // The source's true peak as measured (dBTP), when known: the engine's meter of a PCM or FLAC output skips what
    // cannot come near the peak it expects, or, for an output that is the source times its gain, takes that.
    std::optional<double> sourceTruePeakDBTP = std::nullopt;

    bool operator==(const EngineVerifySpec&) const = default;
};

// Render `source` into `output`, which the engine creates and never replaces.
struct EngineRenderRequest {
    QByteArray source;
    QByteArray output;
    EngineRenderSpec spec;
    // Absent: one render (two when the limiter's allowance ran out), not measured.
    std::optional<EngineVerifySpec> verify = std::nullopt;

    bool operator==(const EngineRenderRequest&) const = default;
};

// What one render wrote, and how much of its source it found.
struct EngineRendered {
    qint64 sampleFrames = 0;
    int sampleRate = 0;
    int channels = 0;
    bool dithered = false;
    // 16 or 24 for PCM and FLAC, 0 for a lossy codec.
    int bitDepth = 0;
    bool coverCopied = false;
    // The source's cover had no room in the container (WAV, CAF).
    bool coverDropped = false;
    // Fewer channels than the source's (MP3 takes two at most).
    bool downmixed = false;
    // At the source's rate: decoded, and what its header promised (0 when unknown).
    qint64 sourceFrames = 0;
    qint64 expectedSourceFrames = 0;
    int sourceSampleRate = 0;
    bool sourceLossless = false;
    qint64 skippedPackets = 0;
    // Where the skipped packets lie, in seconds from the start.
    QList<std::pair<double, double>> undecodable = {};
    // The most the limiter took off, in dB; 0 without one.
    double limiterReductionDB = 0;
    // The file the engine created; 0 when it did not say.
    quint64 outputDevice = 0;
    quint64 outputInode = 0;
    // How far the peaks passed the ceiling where the limiter's allowance ran out, in dB; 0 when it sufficed.
    double limiterExcessDB = 0;
    // Limited PCM and FLAC renders: the integrated loudness and true peak the render metered on what it
    // encoded (no dual mono); absent otherwise and for silence.
    std::optional<double> renderedLUFS;
    std::optional<double> renderedTruePeakDBTP;
    // The source ended well before its header said (an interrupted copy): nothing more was rendered.
    bool sourceEndedEarly = false;
    // The gain of the render in place, and the loudness its plan now expects: the first render's peaks may have
    // asked the limiter for more than its allowance (the gain then came down by `firstLoweringDB`), and a
    // verified render may have been rendered again.
    double gainDB = 0;
    double plannedLUFS = 0;
    double firstLoweringDB = 0;
    // A lossy output over the ceiling under an idle limiter: the gain came down to hold the ceiling.
    bool loweredToCeiling = false;
    // How many renders were made.
    int renders = 1;
    // A verified render: the measurement of the file in place.
    std::optional<EngineMeasurement> output = std::nullopt;

    bool operator==(const EngineRendered&) const = default;
};

// The loudness tags one file is to carry (ReplayGain 2.0, or Opus's R128 gains).
struct EngineTagSpec {
    double referenceLUFS = -18.0;
    double trackGainDB = 0;
    double trackPeak = 0; // linear
    std::optional<double> albumGainDB = std::nullopt;
    std::optional<double> albumPeak = std::nullopt;
    bool preserveModificationTime = false;

    bool operator==(const EngineTagSpec&) const = default;
};

// Write loudness tags into `path` by way of a copy at `temporary` beside it.
struct EngineTagRequest {
    QByteArray path;
    QByteArray temporary;
    EngineTagSpec spec;

    bool operator==(const EngineTagRequest&) const = default;
};

// What one tag request did.
struct EngineTagged {
    // The tags already held the values: the file was not written.
    bool upToDate = false;
    // Tagged where it is (it has other links) instead of replaced.
    bool inPlace = false;
    // Field name -> text, as written or found.
    QMap<QString, QString> fields;
    // Loudness tags of another scheme left in the file (iTunNORM, MP3Gain's).
    QStringList otherTags;

    bool operator==(const EngineTagged&) const = default;
};

// A request the engine could not carry out: its kind ("openFailed", "diskFull", …) and a description.
struct EngineError {
    QString kind;
    QString message;

    bool operator==(const EngineError&) const = default;
};

// Frames (or bytes) done of a total; -1 when the total is unknown.
struct EngineProgress {
    // A verified render's passes: the render, then the decode of a lossy output; a normalize request measures
    // its source first.
    enum class Pass { work, verification, measurement };
    qint64 read = 0;
    qint64 total = -1;
    Pass pass = Pass::work;

    bool operator==(const EngineProgress&) const = default;
};

namespace EngineMessages {

// The request's "op".
QString operation(const QJsonObject& request);
QString operationOf(const EngineMeasureRequest&);
QString operationOf(const EngineRenderRequest&);
QString operationOf(const EngineTagRequest&);

// A request carries its "op"; an answer is the object inside "result".
QJsonObject toJson(const EngineMeasureRequest& request);
QJsonObject toJson(const EngineMeasurement& measurement);
QJsonObject toJson(const EngineRenderRequest& request);
QJsonObject toJson(const EngineRendered& rendered);
QJsonObject toJson(const EngineTagRequest& request);
QJsonObject toJson(const EngineTagged& tagged);
QJsonObject toJson(const EngineError& error);
QJsonObject toJson(const EngineProgress& progress);

// Absent when `object` lacks what the message needs (a path, a container, a loudness); the engine answers
// such a request with "badRequest", the controller takes such an answer as a lost conversation.
template <typename Message> std::optional<Message> fromJson(const QJsonObject& object);
template <> std::optional<EngineMeasureRequest> fromJson(const QJsonObject& object);
template <> std::optional<EngineMeasurement> fromJson(const QJsonObject& object);
template <> std::optional<EngineRenderRequest> fromJson(const QJsonObject& object);
template <> std::optional<EngineRendered> fromJson(const QJsonObject& object);
template <> std::optional<EngineTagRequest> fromJson(const QJsonObject& object);
template <> std::optional<EngineTagged> fromJson(const QJsonObject& object);
template <> std::optional<EngineError> fromJson(const QJsonObject& object);
template <> std::optional<EngineProgress> fromJson(const QJsonObject& object);

// The lines around the messages: {"id":…,"result":{…}}, {"id":…,"error":{…}}, {"id":…,"progress":{…}}.
QJsonObject resultLine(const QJsonValue& id, const QJsonObject& result);
QJsonObject errorLine(const QJsonValue& id, const EngineError& error);
QJsonObject progressLine(const QJsonValue& id, const EngineProgress& progress);
// What one line from the engine holds, when it belongs to request `id`.
struct Answer {
    enum class Kind { result, error, progress, foreign, malformed };
    Kind kind = Kind::malformed;
    QJsonObject body;
};
Answer readAnswer(const QJsonObject& line, double id);
// Whether a whole line as the engine writes it ends its request (a result or an error), told without parsing it:
// only a progress line has the "progress" key, and a string in a line holds no quote unescaped.
bool endsRequest(const QByteArray& line);
QJsonObject withId(QJsonObject request, double id);
QJsonValue idOf(const QJsonObject& request);

// The greeting the engine sends on start.
QJsonObject greeting();
bool isGreeting(const QJsonObject& line);

// Numbers that may be infinite or NaN, which JSON has not: they travel as "-inf", "inf" and "nan".
QJsonValue numberValue(double value);
std::optional<double> numberOf(const QJsonValue& value);
// Bytes as base64, a path's bytes (none when empty or holding a NUL, since paths reach open()), a count, and
// the undecodable stretches as [start, end] pairs in seconds: read and written alike by every message.
QString base64(const QByteArray& bytes);
std::optional<QByteArray> pathOf(const QJsonValue& value);
qint64 integer(const QJsonValue& value);
QJsonArray stretchesValue(const QList<std::pair<double, double>>& stretches);
QList<std::pair<double, double>> stretchesOf(const QJsonValue& value);

// Containers by their wire names ("wav", "aiff", …).
QString containerName(EngineContainer container);
std::optional<EngineContainer> containerNamed(const QString& name);

} // namespace EngineMessages
