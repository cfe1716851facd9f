#include "engine/EngineMessages.h"

#include "engine/EngineProtocol.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using EngineMessages::base64;
using EngineMessages::integer;
using EngineMessages::pathOf;

namespace {

// JSON has no infinity: non-finite numbers travel as "-inf", "inf" and "nan".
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

std::optional<double> readNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    const QString text = value.toString();
    if (text == "-inf"_L1) {
        return -std::numeric_limits<double>::infinity();
    }
    if (text == "inf"_L1) {
        return std::numeric_limits<double>::infinity();
    }
    if (text == "nan"_L1) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

std::optional<double> readFinite(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return std::nullopt;
    }
    return value.toDouble();
}

QByteArray bytesOf(const QJsonValue& value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

// 16 KB of bytes as base64: a histogram and a curve are smaller; anything larger is neither.
constexpr qsizetype maxBlobBase64 = 16 * 1024 * 4 / 3 + 4;

QByteArray boundedBytes(const QJsonValue& value)
{
    const QString text = value.toString();
    return text.size() <= maxBlobBase64 ? QByteArray::fromBase64(text.toLatin1()) : QByteArray();
}

constexpr std::pair<const char*, EngineContainer> containerNames[] = {
    {"wav", EngineContainer::wav},   {"aiff", EngineContainer::aiff}, {"caf", EngineContainer::caf},
    {"mp3", EngineContainer::mp3},   {"m4a", EngineContainer::m4a},   {"flac", EngineContainer::flac},
    {"opus", EngineContainer::opus}, {"mka", EngineContainer::mka}};

} // namespace

QJsonValue EngineMessages::numberValue(double value)
{
    return number(value);
}

std::optional<double> EngineMessages::numberOf(const QJsonValue& value)
{
    return readNumber(value);
}

QString EngineMessages::base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> EngineMessages::pathOf(const QJsonValue& value)
{
    QByteArray path = bytesOf(value);
    if (path.isEmpty() || path.contains('\0')) {
        return std::nullopt;
    }
    return path;
}

qint64 EngineMessages::integer(const QJsonValue& value)
{
    return static_cast<qint64>(value.toDouble());
}

QJsonArray EngineMessages::stretchesValue(const QList<std::pair<double, double>>& stretches)
{
    QJsonArray array;
    for (const auto& [start, end] : stretches) {
        array.append(QJsonArray{start, end});
    }
    return array;
}

QList<std::pair<double, double>> EngineMessages::stretchesOf(const QJsonValue& value)
{
    QList<std::pair<double, double>> stretches;
    for (const QJsonValue& stretch : value.toArray()) {
        const QJsonArray bounds = stretch.toArray();
        stretches.append({bounds.at(0).toDouble(), bounds.at(1).toDouble()});
    }
    return stretches;
}

namespace EngineMessages {

QString containerName(EngineContainer container)
{
    for (const auto& [name, value] : containerNames) {
        if (value == container) {
            return QString::fromLatin1(name);
        }
    }
    // Not one: the engine refuses the request rather than write some other format.
    return {};
}

std::optional<EngineContainer> containerNamed(const QString& name)
{
    for (const auto& [text, container] : containerNames) {
        if (name == QLatin1String(text)) {
            return container;
        }
    }
    return std::nullopt;
}

QString operation(const QJsonObject& request)
{
    return request.value("op"_L1).toString();
}

QString operationOf(const EngineMeasureRequest&)
{
    return u"measure"_s;
}

QString operationOf(const EngineRenderRequest&)
{
    return u"render"_s;
}

QString operationOf(const EngineTagRequest&)
{
    return u"tag"_s;
}

QJsonObject toJson(const EngineMeasureRequest& request)
{
    QJsonObject object{{"op"_L1, operationOf(request)}, {"pathBase64"_L1, base64(request.path)}};
    if (request.dualMono) {
        object.insert("dualMono"_L1, true);
    }
    return object;
}

template <> std::optional<EngineMeasureRequest> fromJson(const QJsonObject& object)
{
    const auto path = pathOf(object.value("pathBase64"_L1));
    if (!path) {
        return std::nullopt;
    }
    return EngineMeasureRequest{*path, object.value("dualMono"_L1).toBool()};
}

QJsonObject toJson(const EngineMeasurement& measurement)
{
    return {{"integrated"_L1, number(measurement.integrated)},
            {"truePeak"_L1, number(measurement.truePeak)},
            {"loudnessRange"_L1, number(measurement.loudnessRange)},
            {"relativeThreshold"_L1, number(measurement.relativeThreshold)},
            {"momentaryMax"_L1, number(measurement.momentaryMax)},
            {"shortTermMax"_L1, number(measurement.shortTermMax)},
            {"sampleRate"_L1, measurement.sampleRate},
            {"channels"_L1, measurement.channels},
            {"frames"_L1, static_cast<double>(measurement.frames)},
            {"blockHistogramBase64"_L1, base64(measurement.blockHistogram)},
            {"curveBase64"_L1, base64(measurement.curve)}};
}

template <> std::optional<EngineMeasurement> fromJson(const QJsonObject& object)
{
    const auto integrated = readNumber(object.value("integrated"_L1));
    const auto truePeak = readNumber(object.value("truePeak"_L1));
    const auto range = readNumber(object.value("loudnessRange"_L1));
    const auto threshold = readNumber(object.value("relativeThreshold"_L1));
    if (!integrated || !truePeak || !range || !threshold) {
        return std::nullopt;
    }
    EngineMeasurement measurement;
    measurement.integrated = *integrated;
    measurement.truePeak = *truePeak;
    measurement.loudnessRange = *range;
    measurement.relativeThreshold = *threshold;
    measurement.momentaryMax = readNumber(object.value("momentaryMax"_L1)).value_or(measurement.momentaryMax);
    measurement.shortTermMax = readNumber(object.value("shortTermMax"_L1)).value_or(measurement.shortTermMax);
    measurement.sampleRate = object.value("sampleRate"_L1).toInt();
    measurement.channels = object.value("channels"_L1).toInt();
    measurement.frames = integer(object.value("frames"_L1));
    measurement.blockHistogram = boundedBytes(object.value("blockHistogramBase64"_L1));
    measurement.curve = boundedBytes(object.value("curveBase64"_L1));
    return measurement;
}

QJsonObject toJson(const EngineRenderRequest& request)
{
    const EngineRenderSpec& spec = request.spec;
    QJsonObject fields{{"container"_L1, containerName(spec.container)},
                       {"bitDepth"_L1, spec.bitDepth},
                       {"sampleRate"_L1, spec.sampleRate},
                       {"gainDB"_L1, spec.gainDB},
                       {"copyCover"_L1, spec.copyCover}};
    if (spec.limiterCeilingDBTP) {
        fields.insert("limiterCeilingDBTP"_L1, *spec.limiterCeilingDBTP);
        fields.insert("limiterAllowanceDB"_L1, spec.limiterAllowanceDB);
    }
    if (spec.audioTrack) {
        fields.insert("audioTrack"_L1, *spec.audioTrack);
    }
    QJsonObject object{{"op"_L1, operationOf(request)},
                       {"sourceBase64"_L1, base64(request.source)},
                       {"outputBase64"_L1, base64(request.output)},
                       {"renderSpec"_L1, fields}};
    if (request.verify) {
        QJsonObject verify{{"plannedLUFS"_L1, request.verify->plannedLUFS},
                           {"plannedLimiterReductionDB"_L1, request.verify->plannedLimiterReductionDB},
                           {"ceilingDBTP"_L1, request.verify->ceilingDBTP},
                           {"dualMono"_L1, request.verify->dualMono}};
        if (request.verify->sourceTruePeakDBTP) {
            verify.insert("sourceTruePeakDBTP"_L1, *request.verify->sourceTruePeakDBTP);
        }
        object.insert("verify"_L1, verify);
    }
    return object;
}

template <> std::optional<EngineRenderRequest> fromJson(const QJsonObject& object)
{
    const auto source = pathOf(object.value("sourceBase64"_L1));
    const auto output = pathOf(object.value("outputBase64"_L1));
    const QJsonObject fields = object.value("renderSpec"_L1).toObject();
    const auto container = containerNamed(fields.value("container"_L1).toString());
    if (!source || !output || !container) {
        return std::nullopt;
    }
    EngineRenderRequest request{*source, *output, {}};
    EngineRenderSpec& spec = request.spec;
    spec.container = *container;
    spec.bitDepth = fields.value("bitDepth"_L1).toInt(spec.bitDepth);
    spec.sampleRate = fields.value("sampleRate"_L1).toInt(0);
    spec.gainDB = fields.value("gainDB"_L1).toDouble(0);
    spec.copyCover = fields.value("copyCover"_L1).toBool(true);
    if (fields.contains("limiterCeilingDBTP"_L1)) {
        spec.limiterCeilingDBTP = readFinite(fields.value("limiterCeilingDBTP"_L1));
        if (!spec.limiterCeilingDBTP) {
            return std::nullopt;
        }
        // Without an allowance the limiter takes what the peaks ask.
        spec.limiterAllowanceDB =
            fields.value("limiterAllowanceDB"_L1).toDouble(std::numeric_limits<double>::infinity());
    }
    if (fields.contains("audioTrack"_L1)) {
        const int track = fields.value("audioTrack"_L1).toInt(-1);
        if (track < 0) {
            return std::nullopt;
        }
        spec.audioTrack = track;
    }
    if (object.contains("verify"_L1)) {
        const QJsonObject verify = object.value("verify"_L1).toObject();
        const auto planned = readFinite(verify.value("plannedLUFS"_L1));
        const auto ceiling = readFinite(verify.value("ceilingDBTP"_L1));
        if (!planned || !ceiling) {
            return std::nullopt;
        }
        request.verify =
            EngineVerifySpec{*planned, verify.value("plannedLimiterReductionDB"_L1).toDouble(0), *ceiling,
                             verify.value("dualMono"_L1).toBool(), readFinite(verify.value("sourceTruePeakDBTP"_L1))};
    }
    return request;
}

QJsonObject toJson(const EngineRendered& rendered)
{
    QJsonObject object{{"sampleFrames"_L1, static_cast<double>(rendered.sampleFrames)},
                       {"sampleRate"_L1, rendered.sampleRate},
                       {"channels"_L1, rendered.channels},
                       {"dithered"_L1, rendered.dithered},
                       {"bitDepth"_L1, rendered.bitDepth},
                       {"coverCopied"_L1, rendered.coverCopied},
                       {"coverDropped"_L1, rendered.coverDropped},
                       {"downmixed"_L1, rendered.downmixed},
                       {"sourceFrames"_L1, static_cast<double>(rendered.sourceFrames)},
                       {"expectedSourceFrames"_L1, static_cast<double>(rendered.expectedSourceFrames)},
                       {"skippedPackets"_L1, static_cast<double>(rendered.skippedPackets)},
                       {"limiterReductionDB"_L1, rendered.limiterReductionDB},
                       {"undecodable"_L1, EngineMessages::stretchesValue(rendered.undecodable)},
                       {"sourceSampleRate"_L1, rendered.sourceSampleRate},
                       {"sourceLossless"_L1, rendered.sourceLossless},
                       // Decimal strings: a 64-bit inode does not fit a JSON number exactly.
                       {"outputDevice"_L1, QString::number(rendered.outputDevice)},
                       {"outputInode"_L1, QString::number(rendered.outputInode)},
                       {"limiterExcessDB"_L1, rendered.limiterExcessDB}};
    // Absent for lossy outputs and silence.
    if (rendered.renderedLUFS) {
        object.insert("renderedLUFS"_L1, *rendered.renderedLUFS);
    }
    if (rendered.renderedTruePeakDBTP) {
        object.insert("renderedTruePeakDBTP"_L1, *rendered.renderedTruePeakDBTP);
    }
    object.insert("sourceEndedEarly"_L1, rendered.sourceEndedEarly);
    object.insert("gainDB"_L1, number(rendered.gainDB));
    object.insert("plannedLUFS"_L1, number(rendered.plannedLUFS));
    object.insert("firstLoweringDB"_L1, rendered.firstLoweringDB);
    object.insert("loweredToCeiling"_L1, rendered.loweredToCeiling);
    object.insert("renders"_L1, rendered.renders);
    if (rendered.output) {
        object.insert("output"_L1, toJson(*rendered.output));
    }
    return object;
}

template <> std::optional<EngineRendered> fromJson(const QJsonObject& object)
{
    EngineRendered rendered;
    rendered.sampleFrames = integer(object.value("sampleFrames"_L1));
    rendered.sampleRate = object.value("sampleRate"_L1).toInt();
    rendered.channels = object.value("channels"_L1).toInt();
    rendered.dithered = object.value("dithered"_L1).toBool();
    rendered.bitDepth = object.value("bitDepth"_L1).toInt();
    rendered.coverCopied = object.value("coverCopied"_L1).toBool();
    rendered.coverDropped = object.value("coverDropped"_L1).toBool();
    rendered.downmixed = object.value("downmixed"_L1).toBool();
    rendered.sourceFrames = integer(object.value("sourceFrames"_L1));
    rendered.expectedSourceFrames = integer(object.value("expectedSourceFrames"_L1));
    rendered.skippedPackets = integer(object.value("skippedPackets"_L1));
    rendered.limiterReductionDB = object.value("limiterReductionDB"_L1).toDouble(0);
    rendered.sourceSampleRate = object.value("sourceSampleRate"_L1).toInt();
    rendered.sourceLossless = object.value("sourceLossless"_L1).toBool();
    rendered.undecodable = EngineMessages::stretchesOf(object.value("undecodable"_L1));
    rendered.outputDevice = object.value("outputDevice"_L1).toString().toULongLong();
    rendered.outputInode = object.value("outputInode"_L1).toString().toULongLong();
    rendered.limiterExcessDB = object.value("limiterExcessDB"_L1).toDouble(0);
    rendered.renderedLUFS = readFinite(object.value("renderedLUFS"_L1));
    rendered.renderedTruePeakDBTP = readFinite(object.value("renderedTruePeakDBTP"_L1));
    rendered.sourceEndedEarly = object.value("sourceEndedEarly"_L1).toBool();
    rendered.gainDB = readNumber(object.value("gainDB"_L1)).value_or(0);
    rendered.plannedLUFS = readNumber(object.value("plannedLUFS"_L1)).value_or(0);
    rendered.firstLoweringDB = object.value("firstLoweringDB"_L1).toDouble(0);
    rendered.loweredToCeiling = object.value("loweredToCeiling"_L1).toBool();
    rendered.renders = object.value("renders"_L1).toInt(1);
    if (object.value("output"_L1).isObject()) {
        rendered.output = fromJson<EngineMeasurement>(object.value("output"_L1).toObject());
        if (!rendered.output) {
            return std::nullopt;
        }
    }
    return rendered;
}

QJsonObject toJson(const EngineTagRequest& request)
{
    const EngineTagSpec& spec = request.spec;
    QJsonObject fields{{"referenceLUFS"_L1, spec.referenceLUFS},
                       {"trackGainDB"_L1, spec.trackGainDB},
                       {"trackPeak"_L1, spec.trackPeak},
                       {"preserveModificationTime"_L1, spec.preserveModificationTime}};
    if (spec.albumGainDB && spec.albumPeak) {
        fields.insert("albumGainDB"_L1, *spec.albumGainDB);
        fields.insert("albumPeak"_L1, *spec.albumPeak);
    }
    return {{"op"_L1, operationOf(request)},
            {"pathBase64"_L1, base64(request.path)},
            {"temporaryBase64"_L1, base64(request.temporary)},
            {"tags"_L1, fields}};
}

template <> std::optional<EngineTagRequest> fromJson(const QJsonObject& object)
{
    const auto path = pathOf(object.value("pathBase64"_L1));
    const auto temporary = pathOf(object.value("temporaryBase64"_L1));
    const QJsonObject fields = object.value("tags"_L1).toObject();
    const auto trackGain = readFinite(fields.value("trackGainDB"_L1));
    const auto trackPeak = readFinite(fields.value("trackPeak"_L1));
    if (!path || !temporary || !trackGain || !trackPeak) {
        return std::nullopt;
    }
    EngineTagRequest request{*path, *temporary, {}};
    EngineTagSpec& spec = request.spec;
    spec.referenceLUFS = fields.value("referenceLUFS"_L1).toDouble(spec.referenceLUFS);
    spec.trackGainDB = *trackGain;
    spec.trackPeak = *trackPeak;
    if (fields.contains("albumGainDB"_L1)) {
        spec.albumGainDB = readFinite(fields.value("albumGainDB"_L1));
        spec.albumPeak = readFinite(fields.value("albumPeak"_L1));
        if (!spec.albumGainDB || !spec.albumPeak) {
            return std::nullopt;
        }
    }
    spec.preserveModificationTime = fields.value("preserveModificationTime"_L1).toBool();
    return request;
}

QJsonObject toJson(const EngineTagged& tagged)
{
    QJsonObject written;
    for (auto it = tagged.fields.begin(); it != tagged.fields.end(); ++it) {
        written.insert(it.key(), it.value());
    }
    return {{"upToDate"_L1, tagged.upToDate},
            {"inPlace"_L1, tagged.inPlace},
            {"fields"_L1, written},
            {"otherTags"_L1, QJsonArray::fromStringList(tagged.otherTags)}};
}

template <> std::optional<EngineTagged> fromJson(const QJsonObject& object)
{
    EngineTagged tagged;
    tagged.upToDate = object.value("upToDate"_L1).toBool();
    tagged.inPlace = object.value("inPlace"_L1).toBool();
    const QJsonObject written = object.value("fields"_L1).toObject();
    for (auto it = written.begin(); it != written.end(); ++it) {
        tagged.fields.insert(it.key(), it.value().toString());
    }
    for (const QJsonValue& name : object.value("otherTags"_L1).toArray()) {
        tagged.otherTags.append(name.toString());
    }
    return tagged;
}

QJsonObject toJson(const EngineError& error)
{
    return {{"kind"_L1, error.kind}, {"message"_L1, error.message}};
}

template <> std::optional<EngineError> fromJson(const QJsonObject& object)
{
    return EngineError{object.value("kind"_L1).toString(), object.value("message"_L1).toString()};
}

QJsonObject toJson(const EngineProgress& progress)
{
    QJsonObject object{{"read"_L1, static_cast<double>(progress.read)},
                       {"total"_L1, static_cast<double>(progress.total)}};
    if (progress.pass == EngineProgress::Pass::verification) {
        object.insert("pass"_L1, u"verification"_s);
    } else if (progress.pass == EngineProgress::Pass::measurement) {
        object.insert("pass"_L1, u"measurement"_s);
    }
    return object;
}

template <> std::optional<EngineProgress> fromJson(const QJsonObject& object)
{
    const QString pass = object.value("pass"_L1).toString();
    return EngineProgress{integer(object.value("read"_L1)), integer(object.value("total"_L1)),
                          pass == "verification"_L1  ? EngineProgress::Pass::verification
                          : pass == "measurement"_L1 ? EngineProgress::Pass::measurement
                                                     : EngineProgress::Pass::work};
}

QJsonObject resultLine(const QJsonValue& id, const QJsonObject& result)
{
    return {{"id"_L1, id}, {"result"_L1, result}};
}

QJsonObject errorLine(const QJsonValue& id, const EngineError& error)
{
    return {{"id"_L1, id}, {"error"_L1, toJson(error)}};
}

QJsonObject progressLine(const QJsonValue& id, const EngineProgress& progress)
{
    return {{"id"_L1, id}, {"progress"_L1, toJson(progress)}};
}

bool endsRequest(const QByteArray& line)
{
    return !line.contains("\"progress\":");
}

Answer readAnswer(const QJsonObject& line, double id)
{
    if (line.value("id"_L1).toDouble() != id) {
        return {Answer::Kind::foreign, {}};
    }
    if (line.value("progress"_L1).isObject()) {
        return {Answer::Kind::progress, line.value("progress"_L1).toObject()};
    }
    if (line.value("error"_L1).isObject()) {
        return {Answer::Kind::error, line.value("error"_L1).toObject()};
    }
    if (line.value("result"_L1).isObject()) {
        return {Answer::Kind::result, line.value("result"_L1).toObject()};
    }
    return {Answer::Kind::malformed, {}};
}

QJsonObject withId(QJsonObject request, double id)
{
    request.insert("id"_L1, id);
    return request;
}

QJsonValue idOf(const QJsonObject& request)
{
    return request.value("id"_L1);
}

QJsonObject greeting()
{
    return {{"engine"_L1, QString::fromLatin1(EngineProtocol::engineName)}, {"protocol"_L1, EngineProtocol::version}};
}

bool isGreeting(const QJsonObject& line)
{
    return line.value("engine"_L1).toString() == QLatin1String(EngineProtocol::engineName) &&
           line.value("protocol"_L1).toInt() == EngineProtocol::version;
}

} // namespace EngineMessages
