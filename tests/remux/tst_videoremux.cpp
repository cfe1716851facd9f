// Video files written again with their audio normalised, through the engine's own remux classes, and
// checked with ffprobe and ffmpeg: the streams and their order, the copied packets, chapters, stream
// tags and dispositions, each track's loudness and length, and the codec rules.

#include "AudioFixtures.h"
#include "TestSignals.h"
#include "TruePeakReference.h"

#include "remux/TrackCodecRules.h"
#include "remux/TrackMeter.h"
#include "remux/VideoRemuxer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr double target = -23.0;
constexpr double ceiling = -1.0;

QJsonObject probe(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral(SONAVEL_TEST_FFPROBE), {u"-v"_s, u"error"_s, u"-show_format"_s, u"-show_streams"_s,
                                                         u"-show_chapters"_s, u"-of"_s, u"json"_s, path});
    process.waitForFinished(-1);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The md5 of one stream's packets, copied out as they are.
QString packetDigest(const QString& path, int stream)
{
    const auto run = AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-i"_s, path, u"-map"_s, u"0:%1"_s.arg(stream),
                                               u"-c"_s, u"copy"_s, u"-f"_s, u"md5"_s, u"-"_s});
    return run.exitCode == 0 ? QString::fromLatin1(run.stdoutBytes).trimmed() : QString();
}

TestSignals::Audio decoded(const QString& path, int audioTrack, int channels)
{
    const auto run = AudioFixtures::runFFmpeg(
        {u"-v"_s, u"error"_s, u"-i"_s, path, u"-map"_s, u"0:a:%1"_s.arg(audioTrack), u"-f"_s, u"f32le"_s, u"-"_s});
    TestSignals::Audio audio;
    audio.channels = static_cast<std::size_t>(channels);
    audio.samples.resize(static_cast<std::size_t>(run.stdoutBytes.size()) / sizeof(float));
    std::memcpy(audio.samples.data(), run.stdoutBytes.constData(), audio.samples.size() * sizeof(float));
    return audio;
}

double number(const QJsonValue& value)
{
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

const QString video = u"testsrc=size=96x64:rate=25:d=2"_s;

QString tone(int frequency, int rate, double decibels, const QString& layout = {})
{
    QString source = u"sine=frequency=%1:sample_rate=%2:d=2,volume=%3dB"_s.arg(frequency).arg(rate).arg(decibels);
    if (!layout.isEmpty()) {
        source += u",pan=%1"_s.arg(layout);
    }
    return source;
}

const QString surround = u"5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0"_s;

// The remux plan a controller would send: each track's gain to the target under the ceiling.
RemuxSpec planned(const std::string& muxer, const std::vector<MeasuredTrack>& tracks)
{
    RemuxSpec spec;
    spec.muxer = muxer;
    for (const MeasuredTrack& track : tracks) {
        spec.tracks.push_back({track.stream, target - track.reading.integrated, RenderLimiter{ceiling, 12}});
    }
    return spec;
}

} // namespace

class TestVideoRemux : public QObject {
    Q_OBJECT

private:
    QString make(const QString& name, const QStringList& arguments)
    {
        const QString path = m_dir->filePath(name);
        QStringList all{u"-v"_s, u"error"_s, u"-y"_s};
        all << arguments << path;
        const auto run = AudioFixtures::runFFmpeg(all);
        if (run.exitCode != 0) {
            qWarning().noquote() << run.stderrText;
            return {};
        }
        return path;
    }

    QString chapters()
    {
        const QString path = m_dir->filePath(u"chapters.txt"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(";FFMETADATA1\ntitle=Film\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Closing\n");
        return path;
    }

    QString subtitles()
    {
        const QString path = m_dir->filePath(u"words.srt"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,200 --> 00:00:01,800\nWorld\n");
        return path;
    }

    std::optional<RenderError> remux(const QString& source, const QString& output, const RemuxSpec& spec,
                                     RemuxedFile& written)
    {
        return VideoRemuxer::remux(source.toStdString(), output.toStdString(), spec, written);
    }

    std::vector<MeasuredTrack> measured(const QString& path)
    {
        std::vector<MeasuredTrack> tracks;
        const auto error = TrackMeter::measure(path.toStdString(), false, tracks);
        if (error) {
            qWarning() << error->text.c_str();
        }
        return tracks;
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // libav's complaints about the fixtures go nowhere, as in the engine.
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void keepsEverythingButTheLoudness_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("muxer");

        QTest::newRow("MP4: H.264, AAC, mov_text, chapters") << u"film.mp4"_s
                                                             << QStringList{u"-f"_s,
                                                                            u"lavfi"_s,
                                                                            u"-i"_s,
                                                                            video,
                                                                            u"-f"_s,
                                                                            u"lavfi"_s,
                                                                            u"-i"_s,
                                                                            tone(440, 48000, -32),
                                                                            u"-i"_s,
                                                                            u"SUBTITLES"_s,
                                                                            u"-i"_s,
                                                                            u"CHAPTERS"_s,
                                                                            u"-map"_s,
                                                                            u"0"_s,
                                                                            u"-map"_s,
                                                                            u"1"_s,
                                                                            u"-map"_s,
                                                                            u"2"_s,
                                                                            u"-map_chapters"_s,
                                                                            u"3"_s,
                                                                            u"-c:v"_s,
                                                                            u"libx264"_s,
                                                                            u"-preset"_s,
                                                                            u"ultrafast"_s,
                                                                            u"-c:a"_s,
                                                                            u"aac"_s,
                                                                            u"-c:s"_s,
                                                                            u"mov_text"_s,
                                                                            u"-metadata:s:a:0"_s,
                                                                            u"language=fre"_s,
                                                                            u"-metadata:s:a:0"_s,
                                                                            u"handler_name=Le son"_s}
                                                             << u"mp4"_s;
        QTest::newRow("MKV: H.264, FLAC eng, AAC 5.1 ger not default, SRT, chapters")
            << u"film.mkv"_s
            << QStringList{u"-f"_s,
                           u"lavfi"_s,
                           u"-i"_s,
                           video,
                           u"-f"_s,
                           u"lavfi"_s,
                           u"-i"_s,
                           tone(440, 48000, -30),
                           u"-f"_s,
                           u"lavfi"_s,
                           u"-i"_s,
                           tone(1000, 48000, -6, surround),
                           u"-i"_s,
                           u"SUBTITLES"_s,
                           u"-i"_s,
                           u"CHAPTERS"_s,
                           u"-map"_s,
                           u"0"_s,
                           u"-map"_s,
                           u"1"_s,
                           u"-map"_s,
                           u"2"_s,
                           u"-map"_s,
                           u"3"_s,
                           u"-map_chapters"_s,
                           u"4"_s,
                           u"-c:v"_s,
                           u"libx264"_s,
                           u"-preset"_s,
                           u"ultrafast"_s,
                           u"-c:a:0"_s,
                           u"flac"_s,
                           u"-c:a:1"_s,
                           u"aac"_s,
                           u"-c:s"_s,
                           u"srt"_s,
                           u"-metadata:s:a:0"_s,
                           u"language=eng"_s,
                           u"-metadata:s:a:1"_s,
                           u"language=ger"_s,
                           u"-metadata:s:a:1"_s,
                           u"title=Kommentar"_s,
                           u"-disposition:a:0"_s,
                           u"default"_s,
                           u"-disposition:a:1"_s,
                           u"0"_s}
            << u"matroska"_s;
        QTest::newRow("WebM: VP9, Opus") << u"film.webm"_s << QStringList{u"-f"_s,        u"lavfi"_s,
                                                                          u"-i"_s,        video,
                                                                          u"-f"_s,        u"lavfi"_s,
                                                                          u"-i"_s,        tone(440, 48000, -12),
                                                                          u"-c:v"_s,      u"libvpx-vp9"_s,
                                                                          u"-deadline"_s, u"realtime"_s,
                                                                          u"-c:a"_s,      u"libopus"_s}
                                         << u"webm"_s;
        QTest::newRow("MOV: MPEG-4, PCM at 44.1 kHz")
            << u"film.mov"_s << QStringList{u"-f"_s,   u"lavfi"_s, u"-i"_s,   video,
                                            u"-f"_s,   u"lavfi"_s, u"-i"_s,   tone(440, 44100, -35),
                                            u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"pcm_s16le"_s}
            << u"mov"_s;
    }

    void keepsEverythingButTheLoudness()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(QString, muxer);
        arguments.replaceInStrings(u"SUBTITLES"_s, subtitles()).replaceInStrings(u"CHAPTERS"_s, chapters());
        const QString source = make(name, arguments);
        QVERIFY(!source.isEmpty());
        const QString output = m_dir->filePath(u"out-"_s + name);
        const std::vector<MeasuredTrack> tracks = measured(source);
        QVERIFY(!tracks.empty());
        RemuxedFile written;
        const auto error = remux(source, output, planned(muxer.toStdString(), tracks), written);
        QVERIFY2(!error, error ? error->text.c_str() : "");
        QCOMPARE(written.tracks.size(), tracks.size());

        const QJsonObject before = probe(source);
        const QJsonObject after = probe(output);
        const QJsonArray in = before.value("streams"_L1).toArray();
        const QJsonArray out = after.value("streams"_L1).toArray();
        QCOMPARE(out.size(), in.size());
        int audio = 0;
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QJsonObject a = in.at(i).toObject();
            const QJsonObject b = out.at(i).toObject();
            const QString type = a.value("codec_type"_L1).toString();
            QCOMPARE(b.value("codec_type"_L1).toString(), type);
            const QJsonObject tagsA = a.value("tags"_L1).toObject();
            const QJsonObject tagsB = b.value("tags"_L1).toObject();
            for (const QString& key : {u"language"_s, u"title"_s, u"handler_name"_s}) {
                QCOMPARE(tagsB.value(key).toString(), tagsA.value(key).toString());
            }
            QCOMPARE(b.value("disposition"_L1).toObject().value("default"_L1),
                     a.value("disposition"_L1).toObject().value("default"_L1));
            if (type != "audio"_L1) {
                QCOMPARE(b.value("codec_name"_L1), a.value("codec_name"_L1));
                QCOMPARE(packetDigest(output, int(i)), packetDigest(source, int(i)));
                QCOMPARE(number(b.value("start_time"_L1)), number(a.value("start_time"_L1)));
                continue;
            }
            QCOMPARE(b.value("channels"_L1), a.value("channels"_L1));
            QCOMPARE(b.value("codec_name"_L1), a.value("codec_name"_L1));
            const auto loudness = AudioFixtures::measure(output, audio);
            QVERIFY(loudness);
            QVERIFY2(std::abs(loudness->integratedLUFS - target) <= 0.5,
                     qPrintable(u"track %1 at %2 LUFS"_s.arg(audio).arg(loudness->integratedLUFS)));
            const double peak = TruePeakReference::truePeakDB(decoded(output, audio, b.value("channels"_L1).toInt()));
            QVERIFY2(peak <= ceiling + 0.5, qPrintable(u"track %1 peaks at %2 dBTP"_s.arg(audio).arg(peak)));
            // The track starts where it started, within one audio frame.
            QVERIFY(std::abs(number(b.value("start_time"_L1)) - number(a.value("start_time"_L1))) <= 0.025);
            ++audio;
        }
        const double length = number(before.value("format"_L1).toObject().value("duration"_L1));
        QVERIFY(std::abs(number(after.value("format"_L1).toObject().value("duration"_L1)) - length) <= 0.1);
        const QJsonArray chaptersIn = before.value("chapters"_L1).toArray();
        const QJsonArray chaptersOut = after.value("chapters"_L1).toArray();
        QCOMPARE(chaptersOut.size(), chaptersIn.size());
        for (qsizetype i = 0; i < chaptersIn.size(); ++i) {
            QCOMPARE(chaptersOut.at(i).toObject().value("tags"_L1).toObject().value("title"_L1),
                     chaptersIn.at(i).toObject().value("tags"_L1).toObject().value("title"_L1));
        }
    }

    void followsTheCodecRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QStringList>("encoderArguments");
        QTest::addColumn<QString>("muxer");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("substituted");
        QTest::addColumn<qint64>("bitRate");

        QTest::newRow("AC-3 stays AC-3 at its bit rate")
            << u"ac3.mkv"_s << u"ac3"_s << QStringList{u"-c:a"_s, u"ac3"_s, u"-b:a"_s, u"192k"_s} << u"matroska"_s
            << u"ac3"_s << false << qint64(192000);
        QTest::newRow("DTS in Matroska becomes FLAC")
            << u"dts.mkv"_s << u"dts"_s << QStringList{u"-c:a"_s, u"dca"_s, u"-strict"_s, u"-2"_s} << u"matroska"_s
            << u"flac"_s << true << qint64(0);
        QTest::newRow("DTS 5.1 in MP4 becomes AAC at 256 kbit/s a pair")
            << u"dts.mp4"_s << u"dts"_s << QStringList{u"-c:a"_s, u"dca"_s, u"-strict"_s, u"-2"_s} << u"mp4"_s
            << u"aac"_s << true << qint64(768000);
    }

    void followsTheCodecRules()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoderArguments);
        QFETCH(QString, muxer);
        QFETCH(QString, written);
        QFETCH(bool, substituted);
        QFETCH(qint64, bitRate);
        QStringList arguments{u"-f"_s,   u"lavfi"_s,   u"-i"_s,      video,
                              u"-f"_s,   u"lavfi"_s,   u"-i"_s,      tone(440, 48000, -20, surround),
                              u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s};
        arguments << encoderArguments;
        const QString source = make(name, arguments);
        if (source.isEmpty()) {
            QSKIP("This ffmpeg cannot write the track");
        }
        const QString output = m_dir->filePath(u"out-"_s + name);
        RemuxedFile file;
        const auto error = remux(source, output, planned(muxer.toStdString(), measured(source)), file);
        QVERIFY2(!error, error ? error->text.c_str() : "");
        QCOMPARE(file.tracks.size(), std::size_t(1));
        const RemuxedTrack& track = file.tracks.front();
        QCOMPARE(QString::fromStdString(track.codec), written);
        QCOMPARE(track.substituted, substituted);
        QCOMPARE(track.channels, 6);
        QCOMPARE(track.sampleRate, 48000);
        const QJsonObject stream = probe(output).value("streams"_L1).toArray().at(1).toObject();
        QCOMPARE(stream.value("codec_name"_L1).toString(), written);
        QCOMPARE(stream.value("channels"_L1).toInt(), 6);
        if (bitRate > 0) {
            QCOMPARE(track.bitRate, bitRate);
        }
        const auto loudness = AudioFixtures::measure(output);
        QVERIFY(loudness);
        QVERIFY(std::abs(loudness->integratedLUFS - target) <= 0.5);
    }

    void aacBitRateRoundsUpToAStep_data()
    {
        QTest::addColumn<qint64>("source");
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("written");
        QTest::newRow("low stereo takes the floor") << qint64(96000) << 2 << qint64(128000);
        QTest::newRow("unknown mono takes the floor") << qint64(0) << 1 << qint64(128000);
        QTest::newRow("between steps goes up") << qint64(130000) << 2 << qint64(160000);
        QTest::newRow("on a step stays") << qint64(192000) << 2 << qint64(192000);
        QTest::newRow("5.1 takes three pairs") << qint64(0) << 6 << qint64(384000);
        QTest::newRow("past the table, whole 64k steps") << qint64(600000) << 8 << qint64(640000);
    }

    void aacBitRateRoundsUpToAStep()
    {
        QFETCH(qint64, source);
        QFETCH(int, channels);
        QFETCH(qint64, written);
        QCOMPARE(qint64(TrackCodecRules::aacBitRate(source, channels)), written);
    }

    void refusedStreamFailsTheFileUnlessDropped()
    {
        const QString source = make(u"film.mkv"_s, {u"-f"_s,   u"lavfi"_s,   u"-i"_s,      video,
                                                    u"-f"_s,   u"lavfi"_s,   u"-i"_s,      tone(440, 48000, -20),
                                                    u"-i"_s,   subtitles(),  u"-map"_s,    u"0"_s,
                                                    u"-map"_s, u"1"_s,       u"-map"_s,    u"2"_s,
                                                    u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s,
                                                    u"-c:a"_s, u"aac"_s,     u"-c:s"_s,    u"srt"_s});
        QVERIFY(!source.isEmpty());
        RemuxSpec spec = planned("mp4", measured(source));
        const QString refused = m_dir->filePath(u"refused.mp4"_s);
        RemuxedFile written;
        const auto error = remux(source, refused, spec, written);
        QVERIFY(error);
        QCOMPARE(error->kind, RenderErrorKind::unsupportedStream);
        QVERIFY(QString::fromStdString(error->text).contains("subrip"_L1));
        QVERIFY(!QFile::exists(refused));

        spec.dropUnsupported = true;
        const QString dropped = m_dir->filePath(u"dropped.mp4"_s);
        QVERIFY(!remux(source, dropped, spec, written));
        QCOMPARE(written.dropped.size(), std::size_t(1));
        QCOMPARE(written.dropped.front().stream, 2);
        QCOMPARE(QString::fromStdString(written.dropped.front().type), u"subtitle"_s);
        const QJsonArray streams = probe(dropped).value("streams"_L1).toArray();
        QCOMPARE(streams.size(), 2);
        QCOMPARE(streams.at(1).toObject().value("codec_type"_L1).toString(), u"audio"_s);
    }

    void neverWritesOverAnExistingFile()
    {
        const QString source =
            make(u"film.mp4"_s, {u"-f"_s, u"lavfi"_s, u"-i"_s, video, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                 tone(440, 48000, -20), u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s});
        QVERIFY(!source.isEmpty());
        const QString output = m_dir->filePath(u"taken.mp4"_s);
        QFile taken(output);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
        taken.close();
        RemuxedFile written;
        QVERIFY(remux(source, output, planned("mp4", measured(source)), written));
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("mine"));
    }
};

QTEST_GUILESS_MAIN(TestVideoRemux)
#include "tst_videoremux.moc"
