// Video files through sonavel-cli: kept as videos with every track normalised, reported per track, the
// codec rules and refused streams told in the item's message, and an explicit format as audio alone: the first
// track, or every track as a file of its own.

#include "CliFixture.h"
#include "TruePeakReference.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

class TestCliVideo : public QObject, private CliFixture {
    Q_OBJECT

    // An MKV of 1.5 s: H.264, a FLAC stereo track, a second track in `codec` (5.1), an SRT subtitle.
    bool film(const QString& relative, const QStringList& secondTrack)
    {
        const QString srt = path(u"words.srt"_s);
        QFile file(srt);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write("1\n00:00:00,200 --> 00:00:01,000\nHello\n");
        file.close();
        QStringList arguments{u"-v"_s,
                              u"error"_s,
                              u"-f"_s,
                              u"lavfi"_s,
                              u"-i"_s,
                              u"testsrc=size=96x64:rate=25:d=1.5"_s,
                              u"-f"_s,
                              u"lavfi"_s,
                              u"-i"_s,
                              u"sine=frequency=440:d=1.5,volume=-30dB,pan=stereo|c0=c0|c1=c0"_s,
                              u"-f"_s,
                              u"lavfi"_s,
                              u"-i"_s,
                              u"sine=frequency=1000:d=1.5,volume=-12dB,pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0"_s,
                              u"-i"_s,
                              srt,
                              u"-map"_s,
                              u"0"_s,
                              u"-map"_s,
                              u"1"_s,
                              u"-map"_s,
                              u"2"_s,
                              u"-map"_s,
                              u"3"_s,
                              u"-c:v"_s,
                              u"libx264"_s,
                              u"-preset"_s,
                              u"ultrafast"_s,
                              u"-c:a:0"_s,
                              u"flac"_s,
                              u"-c:s"_s,
                              u"srt"_s,
                              u"-metadata:s:a:0"_s,
                              u"language=eng"_s};
        arguments << secondTrack << u"-y"_s << path(relative);
        return QDir().mkpath(QFileInfo(path(relative)).absolutePath()) &&
               AudioFixtures::runFFmpeg(arguments).exitCode == 0;
    }

    static QJsonObject fileLine(const QString& out)
    {
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.contains("source"_L1)) {
                return object;
            }
        }
        return {};
    }

    // The true peak of an audio file by the 64x reference, decoded by ffmpeg with its own channels.
    static double referenceTruePeak(const QString& file, int channels)
    {
        const AudioFixtures::FFmpegRun run = AudioFixtures::runFFmpeg(
            {u"-v"_s, u"error"_s, u"-i"_s, file, u"-ac"_s, QString::number(channels), u"-f"_s, u"f32le"_s, u"-"_s});
        TestSignals::Audio decoded{std::size_t(channels), 48000,
                                   std::vector<float>(std::size_t(run.stdoutBytes.size()) / sizeof(float))};
        std::memcpy(decoded.samples.data(), run.stdoutBytes.constData(), decoded.samples.size() * sizeof(float));
        return run.exitCode == 0 && !decoded.samples.empty() ? TruePeakReference::truePeakDB(decoded) : HUGE_VAL;
    }

    // What ffmpeg says of a file's streams.
    static QString streamsOf(const QString& file)
    {
        return AudioFixtures::runFFmpeg({u"-hide_banner"_s, u"-i"_s, file}).stderrText;
    }

    QStringList outputs() const
    {
        QStringList names = QDir(path(u"out"_s)).entryList(QDir::Files);
        names.sort();
        return names;
    }

private slots:
    void init() { QVERIFY(reset()); }

    // The DTS track has no encoder here: Matroska takes it as FLAC, and the item says so in either language.
    void keepsTheVideoAndReportsEveryTrack_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << u"en"_s << u"Track 2 (DTS) written as FLAC"_s;
        QTest::newRow("Russian") << u"ru"_s << u"Дорожка 2 (DTS) записана как FLAC"_s;
    }
    void keepsTheVideoAndReportsEveryTrack()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        if (!film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"dca"_s, u"-strict"_s, u"-2"_s})) {
            QSKIP("This ffmpeg cannot write DTS");
        }
        const CliProcess::Run run = cli({u"-t"_s, u"-20"_s, u"-o"_s, u"out"_s, u"--json"_s, u"--language"_s, language,
                                         u"--report"_s, u"report.csv"_s, u"in/film.mkv"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        QVERIFY(QFileInfo::exists(path(u"out/film.mkv"_s)));
        const QJsonObject line = fileLine(run.out);
        QVERIFY(line.value("message"_L1).toString().contains(message));
        const QJsonArray tracks = line.value("tracks"_L1).toArray();
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks.at(0).toObject().value("language"_L1).toString(), u"eng"_s);
        QCOMPARE(tracks.at(1).toObject().value("codec"_L1).toString(), u"flac"_s);
        QCOMPARE(tracks.at(1).toObject().value("channels"_L1).toInt(), 6);
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const double integrated =
                tracks.at(i).toObject().value("output"_L1).toObject().value("integrated"_L1).toDouble();
            QVERIFY2(std::abs(integrated + 20) <= 0.5, qPrintable(u"track %1: %2"_s.arg(i + 1).arg(integrated)));
            const auto independent = AudioFixtures::measure(path(u"out/film.mkv"_s), int(i));
            QVERIFY(independent);
            QVERIFY(std::abs(independent->integratedLUFS + 20) <= 0.5);
        }

        QFile report(path(u"report.csv"_s));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(report.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows.at(0).endsWith(u",Track"_s));
        QVERIFY(rows.at(1).startsWith(u"film.mkv,"_s) && rows.at(1).endsWith(u",1"_s));
        QVERIFY(rows.at(2).startsWith(u"film.mkv,"_s) && rows.at(2).endsWith(u",2"_s));
    }

    // MP4 cannot hold an SRT subtitle: the file fails, unless the stream may be left out, then it is named.
    void refusedStreamFailsOrIsNamed()
    {
        QVERIFY(film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        QFile::rename(path(u"in/film.mkv"_s), path(u"in/film.mp4"_s));
        // A Matroska file named .mp4 is still read; it is written as MP4.
        const CliProcess::Run refused = cli({u"-t"_s, u"-20"_s, u"-o"_s, u"out"_s, u"--json"_s, u"in/film.mp4"_s});
        QVERIFY(refused.exitCode != 0);
        QVERIFY(!QFileInfo::exists(path(u"out/film.mp4"_s)));
        QVERIFY(fileLine(refused.out).value("message"_L1).toString().contains("streams"_L1));

        const CliProcess::Run dropped =
            cli({u"-t"_s, u"-20"_s, u"-o"_s, u"out"_s, u"--json"_s, u"--drop-unsupported-streams"_s, u"in/film.mp4"_s});
        QVERIFY2(dropped.exitCode == 0, qPrintable(dropped.err + dropped.out));
        QVERIFY(QFileInfo::exists(path(u"out/film.mp4"_s)));
        QVERIFY(fileLine(dropped.out).value("message"_L1).toString().contains(u"stream 3 (subrip subtitle)"_s));
    }

    // With albums on, the tracks of one file are its album: one gain for both, their loudness kept apart.
    void albumGivesTheTracksOneGain()
    {
        QVERIFY(film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        const CliProcess::Run run =
            cli({u"-t"_s, u"-20"_s, u"--album"_s, u"--json"_s, u"-o"_s, u"out"_s, u"in/film.mkv"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        const QJsonArray tracks = fileLine(run.out).value("tracks"_L1).toArray();
        QCOMPARE(tracks.size(), 2);
        const double first = tracks.at(0).toObject().value("gain"_L1).toDouble();
        QCOMPARE(tracks.at(1).toObject().value("gain"_L1).toDouble(), first);
        const auto quiet = AudioFixtures::measure(path(u"out/film.mkv"_s), 0);
        const auto loud = AudioFixtures::measure(path(u"out/film.mkv"_s), 1);
        QVERIFY(quiet && loud);
        QVERIFY2(loud->integratedLUFS - quiet->integratedLUFS > 10,
                 qPrintable(u"%1 and %2"_s.arg(quiet->integratedLUFS).arg(loud->integratedLUFS)));
    }

    // Kept a video, or written track by track to audio files, each with the file it goes to.
    void dryRunPlansEveryTrack_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("kept a video") << QStringList{} << QStringList{QString(), QString()};
        QTest::newRow("every track as FLAC") << QStringList{u"-f"_s, u"flac"_s, u"--audio-tracks=all"_s}
                                             << QStringList{u"film.flac"_s, u"film.track2.flac"_s};
    }
    void dryRunPlansEveryTrack()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, files);
        QVERIFY(film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        const CliProcess::Run run =
            cli(QStringList{u"-t"_s, u"-20"_s, u"--dry-run"_s, u"-o"_s, u"out"_s, u"in/film.mkv"_s} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        const QStringList lines = run.out.split(u'\n');
        for (int number = 1; number <= 2; ++number) {
            const QString track = u"  Track %1: "_s.arg(number);
            const QString file = files.at(number - 1);
            const auto planned = std::find_if(lines.cbegin(), lines.cend(), [&](const QString& line) {
                return line.startsWith(track) && line.contains(u"-20.0 LUFS"_s) &&
                       (file.isEmpty() ? !line.contains(u"out/"_s) : line.endsWith(u"out/"_s + file));
            });
            QVERIFY2(planned != lines.cend(), qPrintable(run.out));
        }
        QVERIFY(!QDir(path(u"out"_s)).exists() || outputs().isEmpty());
    }

    void explicitFormatWritesTheAudioAlone()
    {
        QVERIFY(film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        const CliProcess::Run run = cli({u"-t"_s, u"-20"_s, u"-f"_s, u"flac"_s, u"-o"_s, u"out"_s, u"in/film.mkv"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        const auto probe = AudioFixtures::runFFmpeg({u"-hide_banner"_s, u"-i"_s, path(u"out/film.flac"_s)});
        QVERIFY(probe.stderrText.contains("Audio: flac"_L1));
        QVERIFY(!probe.stderrText.contains("Video:"_L1));
        QVERIFY(!probe.stderrText.contains("Stream #0:1"_L1));
    }

    // Each track measured, planned and rendered on its own: the quiet stereo track and the loud 5.1 one both land
    // on the target under the ceiling, each in its own file, and the report and JSON name each file.
    void everyTrackWritesAFileOfItsOwn_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("codec");
        QTest::newRow("FLAC") << u"flac"_s << u"flac"_s;
        QTest::newRow("AAC") << u"m4a"_s << u"aac"_s;
    }
    void everyTrackWritesAFileOfItsOwn()
    {
        QFETCH(QString, format);
        QFETCH(QString, codec);
        QVERIFY(film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        const CliProcess::Run run =
            cli({u"-t"_s, u"-18"_s, u"-c"_s, u"-2"_s, u"-f"_s, format, u"--audio-tracks=all"_s, u"--json"_s,
                 u"--report"_s, u"report.csv"_s, u"-o"_s, u"out"_s, u"in/film.mkv"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        const QString first = u"film."_s + format;
        const QString second = u"film.track2."_s + format;
        QCOMPARE(outputs(), (QStringList{first, second}));

        const QList<std::pair<QString, int>> files{{first, 2}, {second, 6}};
        for (const auto& [name, channels] : files) {
            const QString file = path(u"out/"_s + name);
            const QString streams = streamsOf(file);
            QVERIFY2(streams.contains(u"Audio: "_s + codec), qPrintable(streams));
            QVERIFY(!streams.contains("Video:"_L1) && !streams.contains("Stream #0:1"_L1));
            // The right track in each file: the second is the 5.1 one.
            QCOMPARE(streams.contains("5.1"_L1), channels == 6);
            const auto measured = AudioFixtures::measure(file);
            QVERIFY(measured);
            QVERIFY2(std::abs(measured->integratedLUFS + 18) <= 0.5,
                     qPrintable(name + u": "_s + QString::number(measured->integratedLUFS)));
            const double peak = referenceTruePeak(file, channels);
            QVERIFY2(peak <= -2 + 0.1, qPrintable(name + u": "_s + QString::number(peak)));
        }

        const QJsonObject line = fileLine(run.out);
        QCOMPARE(line.value("destination"_L1).toString(), path(u"out/"_s + first));
        // The read that measured the tracks is the file's measurement, as an analysis would have given it.
        QVERIFY(line.value("measured"_L1).toObject().value("integrated"_L1).isDouble());
        const QJsonArray tracks = line.value("tracks"_L1).toArray();
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks.at(0).toObject().value("destination"_L1).toString(), path(u"out/"_s + first));
        QCOMPARE(tracks.at(1).toObject().value("destination"_L1).toString(), path(u"out/"_s + second));
        QCOMPARE(tracks.at(1).toObject().value("codec"_L1).toString(), codec);
        QCOMPARE(tracks.at(1).toObject().value("sourceCodec"_L1).toString(), u"aac"_s);

        QFile report(path(u"report.csv"_s));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(report.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows.at(0).endsWith(u",Track"_s));
        QVERIFY2(rows.at(1).startsWith(u"film.mkv,"_s + first + u',') && rows.at(1).endsWith(u",1"_s),
                 qPrintable(rows.at(1)));
        QVERIFY2(rows.at(2).startsWith(u"film.mkv,"_s + second + u',') && rows.at(2).endsWith(u",2"_s),
                 qPrintable(rows.at(2)));
    }

    // "first" is the default: one file, from the first track.
    void firstTrackGivesOneFile()
    {
        QVERIFY(film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        const CliProcess::Run run = cli({u"-t"_s, u"-18"_s, u"-f"_s, u"flac"_s, u"--audio-tracks"_s, u"first"_s,
                                         u"-o"_s, u"out"_s, u"in/film.mkv"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        QCOMPARE(outputs(), QStringList{u"film.flac"_s});
        QVERIFY(!streamsOf(path(u"out/film.flac"_s)).contains("5.1"_L1));
    }

    // Every track's file is its own record entry: a second run finds them all up to date, and one with other
    // settings replaces each in place rather than numbering new files beside them.
    void everyTrackFileIsRecorded()
    {
        QVERIFY(film(u"in/film.mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        const QStringList common{u"-f"_s, u"flac"_s, u"--audio-tracks=all"_s, u"--skip-existing"_s, u"--json"_s,
                                 u"-o"_s, u"out"_s,  u"in/film.mkv"_s};
        const CliProcess::Run made = cli(QStringList{u"-t"_s, u"-18"_s} + common);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err + made.out));
        const QStringList files{u"film.flac"_s, u"film.track2.flac"_s};
        QCOMPARE(outputs(), files);

        const CliProcess::Run again = cli(QStringList{u"-t"_s, u"-18"_s} + common);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err + again.out));
        QVERIFY2(again.out.contains("\"upToDate\":1"_L1), qPrintable(again.out));

        const CliProcess::Run louder = cli(QStringList{u"-t"_s, u"-16"_s} + common);
        QVERIFY2(louder.exitCode == 0, qPrintable(louder.err + louder.out));
        QCOMPARE(outputs(), files);
        for (const QString& name : files) {
            const auto measured = AudioFixtures::measure(path(u"out/"_s + name));
            QVERIFY(measured && std::abs(measured->integratedLUFS + 16) <= 0.5);
        }
    }

    // A name that fits for the first track but not with ".track2": the second track fails and names itself, the
    // first's file stays, and a second run replaces it rather than numbering a copy beside it.
    void aFailedTrackKeepsTheFilesBeforeIt()
    {
        const QString stem(246, u'f');
        QVERIFY(film(u"in/"_s + stem + u".mkv"_s, {u"-c:a:1"_s, u"aac"_s}));
        const QStringList arguments{u"-f"_s, u"flac"_s, u"--audio-tracks=all"_s,    u"--skip-existing"_s, u"--json"_s,
                                    u"-o"_s, u"out"_s,  u"in/"_s + stem + u".mkv"_s};
        for (int run = 1; run <= 2; ++run) {
            const CliProcess::Run failed = cli(arguments);
            QCOMPARE(failed.exitCode, 1);
            const QString message = fileLine(failed.out).value("message"_L1).toString();
            QVERIFY2(message.contains(u"Audio track 2 could not be written."_s), qPrintable(message));
            QVERIFY2(message.contains(u"kept: "_s + stem + u".flac."_s), qPrintable(message));
            QCOMPARE(outputs(), QStringList{stem + u".flac"_s});
        }
    }
};

QTEST_GUILESS_MAIN(TestCliVideo)
#include "tst_cli_video.moc"
