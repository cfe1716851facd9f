#include "engine/EngineMessages.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Through the text of one line, as the pipe carries it.
QJsonObject overTheWire(const QJsonObject& object)
{
    return QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
}

template <typename Message> std::optional<Message> roundTrip(const Message& message)
{
    return EngineMessages::fromJson<Message>(overTheWire(EngineMessages::toJson(message)));
}

} // namespace

class TestEngineMessages : public QObject {
    Q_OBJECT

private slots:
    // Every message reads back as it was written, through one line of JSON: paths that are not UTF-8,
    // infinities, the optional fields present and absent, 64-bit inode numbers.
    void everyMessageRoundTrips()
    {
        const QByteArray oddPath("/tmp/caf\xE9 \xFF/take.wav");
        for (const bool dualMono : {false, true}) {
            const EngineMeasureRequest request{oddPath, dualMono};
            QCOMPARE(roundTrip(request), std::optional(request));
        }

        EngineMeasurement silence;
        silence.integrated = -infinity;
        silence.truePeak = -infinity;
        silence.relativeThreshold = -infinity;
        silence.sampleRate = 44100;
        silence.channels = 6;
        silence.frames = qint64(1) << 40;
        QCOMPARE(roundTrip(silence), std::optional(silence));
        EngineMeasurement tone{-23.0,     -3.1, 4.2, -33.0, -18.2, -20.1, 48000, 2, 480000, "\x01\x02\x00\x03"_ba,
                               "curve"_ba};
        QCOMPARE(roundTrip(tone), std::optional(tone));

        for (const auto container :
             {EngineContainer::wav, EngineContainer::aiff, EngineContainer::caf, EngineContainer::mp3,
              EngineContainer::m4a, EngineContainer::flac, EngineContainer::opus, EngineContainer::mka}) {
            EngineRenderRequest render{oddPath, "/out/.svpart-x.flac"_ba, {}};
            render.spec.container = container;
            render.spec.bitDepth = keepSourceBitDepth;
            render.spec.gainDB = -6.5;
            render.spec.copyCover = false;
            QCOMPARE(roundTrip(render), std::optional(render));
            render.spec.limiterCeilingDBTP = -1.0;
            render.spec.limiterAllowanceDB = 9.0;
            render.spec.sampleRate = 44100;
            render.spec.audioTrack = 2;
            QCOMPARE(roundTrip(render), std::optional(render));
        }

        EngineRendered rendered;
        rendered.sampleFrames = 480000;
        rendered.sampleRate = 48000;
        rendered.channels = 2;
        rendered.dithered = true;
        rendered.bitDepth = 16;
        rendered.coverDropped = true;
        rendered.downmixed = true;
        rendered.sourceFrames = 441000;
        rendered.expectedSourceFrames = 441100;
        rendered.sourceSampleRate = 44100;
        rendered.sourceLossless = true;
        rendered.skippedPackets = 3;
        rendered.undecodable = {{12.25, 12.5}, {30.0, 30.125}};
        rendered.limiterReductionDB = 2.5;
        rendered.outputDevice = 2049;
        rendered.outputInode = std::numeric_limits<quint64>::max() - 7;
        rendered.limiterExcessDB = 0.75;
        QCOMPARE(roundTrip(rendered), std::optional(rendered));
        rendered.renderedLUFS = -16.03;
        rendered.renderedTruePeakDBTP = -1.02;
        QCOMPARE(roundTrip(rendered), std::optional(rendered));

        EngineTagRequest tag{oddPath, "/tmp/.svtag-1"_ba, {-18.0, -4.2, 0.98, std::nullopt, std::nullopt, true}};
        QCOMPARE(roundTrip(tag), std::optional(tag));
        tag.spec.albumGainDB = -4.0;
        tag.spec.albumPeak = 0.99;
        QCOMPARE(roundTrip(tag), std::optional(tag));

        const EngineTagged tagged{false, true, {{u"REPLAYGAIN_TRACK_GAIN"_s, u"-4.20 dB"_s}}, {u"iTunNORM"_s}};
        QCOMPARE(roundTrip(tagged), std::optional(tagged));
        const EngineError error{u"diskFull"_s, u"Нет места на устройстве"_s};
        QCOMPARE(roundTrip(error), std::optional(error));
        const EngineProgress progress{96000, -1};
        QCOMPARE(roundTrip(progress), std::optional(progress));
    }

    // A request the engine cannot carry out safely reads as none, so it answers "badRequest" rather than
    // write something else or somewhere else.
    void incompleteRequestsAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("request");
        const EngineRenderRequest render{"/in.wav"_ba, "/out.wav"_ba, {}};
        const EngineTagRequest tag{"/in.flac"_ba, "/in.tmp"_ba, {}};
        const auto without = [](QJsonObject object, const QString& key) {
            object.remove(key);
            return object;
        };
        const auto withSpec = [](QJsonObject object, const QString& key, const QJsonValue& value) {
            const QString field = object.contains("renderSpec"_L1) ? u"renderSpec"_s : u"tags"_s;
            QJsonObject spec = object.value(field).toObject();
            spec.insert(key, value);
            object.insert(field, spec);
            return object;
        };
        QTest::newRow("measure, no path") << without(EngineMessages::toJson(EngineMeasureRequest{}), u"pathBase64"_s);
        QTest::newRow("measure, NUL in the path")
            << EngineMessages::toJson(EngineMeasureRequest{QByteArray("/a\0b", 4)});
        QTest::newRow("render, no output") << without(EngineMessages::toJson(render), u"outputBase64"_s);
        QTest::newRow("render, unknown container")
            << withSpec(EngineMessages::toJson(render), u"container"_s, u"wma"_s);
        QTest::newRow("render, ceiling not a number")
            << withSpec(EngineMessages::toJson(render), u"limiterCeilingDBTP"_s, u"nan"_s);
        QTest::newRow("render, audio track below the first")
            << withSpec(EngineMessages::toJson(render), u"audioTrack"_s, -1);
        QTest::newRow("render, audio track not a number")
            << withSpec(EngineMessages::toJson(render), u"audioTrack"_s, u"2"_s);
        QTest::newRow("tag, no temporary") << without(EngineMessages::toJson(tag), u"temporaryBase64"_s);
        QTest::newRow("tag, album gain without its peak")
            << withSpec(EngineMessages::toJson(tag), u"albumGainDB"_s, -3.0);
    }
    void incompleteRequestsAreRefused()
    {
        QFETCH(QJsonObject, request);
        const QString op = EngineMessages::operation(request);
        if (op == "measure"_L1) {
            QVERIFY(!EngineMessages::fromJson<EngineMeasureRequest>(request));
        } else if (op == "render"_L1) {
            QVERIFY(!EngineMessages::fromJson<EngineRenderRequest>(request));
        } else {
            QCOMPARE(op, u"tag"_s);
            QVERIFY(!EngineMessages::fromJson<EngineTagRequest>(request));
        }
    }

    // The client hands the engine on at a line that ends the request, before reading it: told apart from a
    // progress line as the engine writes both, whatever a message says.
    void answerLinesEndTheirRequest_data()
    {
        QTest::addColumn<QJsonObject>("line");
        QTest::addColumn<bool>("ends");
        const auto id = QJsonValue(7.0);
        QTest::newRow("progress") << EngineMessages::progressLine(id, {96000, 480000}) << false;
        QTest::newRow("result") << EngineMessages::resultLine(id, EngineMessages::toJson(EngineProgress{1, 1})) << true;
        QTest::newRow("error") << EngineMessages::errorLine(id, {u"other"_s, u"no \"progress\":{} here"_s}) << true;
        QTest::newRow("error, Russian") << EngineMessages::errorLine(id, {u"diskFull"_s, u"\"progress\": нет места"_s})
                                        << true;
    }
    void answerLinesEndTheirRequest()
    {
        QFETCH(QJsonObject, line);
        QFETCH(bool, ends);
        QCOMPARE(EngineMessages::endsRequest(QJsonDocument(line).toJson(QJsonDocument::Compact)), ends);
    }
};

QTEST_GUILESS_MAIN(TestEngineMessages)
#include "tst_enginemessages.moc"
