#include "AudioFixtures.h"
#include "CliFixture.h"

#include "text/L.h"
#include "text/LanguageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AppLanguage)

// The built tool on real ffmpeg and generated fixtures.
class TestCliBatch : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(installLanguage()); }

    void init() { QVERIFY(reset()); }

    void normalBatch()
    {
        QVERIFY(tone(QStringLiteral("in/Set/quiet.wav"), 1.5, -26));
        QVERIFY(tone(QStringLiteral("in/Set/Deep/loud.aiff"), 1.5, -10));

        const CliProcess::Run run =
            cli({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-p"), QStringLiteral("podcast"),
                 QStringLiteral("--report"), QStringLiteral("out/report.csv"), QStringLiteral("in/Set")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        for (const QString& output : {QStringLiteral("out/quiet.wav"), QStringLiteral("out/Deep/loud.aiff")}) {
            const auto measured = AudioFixtures::measure(path(output));
            QVERIFY2(measured, qPrintable(output));
            QVERIFY2(qAbs(measured->integratedLUFS - -16.0) < 0.5,
                     qPrintable(QString::number(measured->integratedLUFS)));
        }
        QVERIFY2(run.out.contains(QStringLiteral("in/Set/quiet.wav \u2192 out/quiet.wav: ")), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("in/Set/Deep/loud.aiff \u2192 out/Deep/loud.aiff: ")));
        QVERIFY(run.out.contains(QStringLiteral("\u2192 -16.0 LUFS, gain +")));
        QVERIFY(run.out.contains(L::filesProcessed(2) + u'\n' + L::reachedTarget(2) + u'\n'));
        QVERIFY(!run.out.contains(L::failedCount(0)));
        // Not a terminal: one line per finished file.
        QVERIFY(run.err.contains(QStringLiteral("[1/2] ")));
        QVERIFY(run.err.contains(QStringLiteral("[2/2] ")));
        QVERIFY(run.err.contains(L::added(2)));

        QFile report(path(QStringLiteral("out/report.csv")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(report.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("Source file,")));
        QStringList rows = lines.mid(1);
        rows.sort();
        QVERIFY(rows.at(0).startsWith(QStringLiteral("loud.aiff,loud.aiff,")));
        QVERIFY(rows.at(1).startsWith(QStringLiteral("quiet.wav,quiet.wav,")));

        // The output folder is this run's only: the user's stored one stays untouched.
        QVERIFY(!storedValue(QStringLiteral("outputFolderBookmark")).isValid());
        QVERIFY(!storedValue(LanguageManager::key).isValid());
        QVERIFY(partFiles(path(QStringLiteral("out"))).isEmpty());
    }

    // The batch starts without a separate analysis: each job measures its own file, and what it measured is
    // still reported as the source's reading.
    void eachJobReportsTheMeasurementItTook()
    {
        QVERIFY(tone(u"in/quiet.wav"_s, 1.5, -26));
        QVERIFY(tone(u"in/loud.wav"_s, 1.5, -6));
        const CliProcess::Run run = cli({u"--json"_s, u"-t"_s, u"-18"_s, u"-j"_s, u"1"_s, u"-o"_s, u"out"_s, u"in"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        int lines = 0;
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (!object.contains(u"source"_s)) {
                continue;
            }
            ++lines;
            const QString source = object.value(u"source"_s).toString();
            const auto reference = AudioFixtures::measure(source);
            QVERIFY2(reference, qPrintable(source));
            const double integrated = object.value(u"measured"_s).toObject().value(u"integrated"_s).toDouble(99);
            QVERIFY2(qAbs(integrated - reference->integratedLUFS) < 0.2, qPrintable(line));
            const auto output = AudioFixtures::measure(path(u"out/"_s + QFileInfo(source).fileName()));
            QVERIFY2(output && qAbs(output->integratedLUFS - -18.0) < 0.5, qPrintable(line));
        }
        QCOMPARE(lines, 2);
    }

    // Decoding, rendering and measuring all happen in the engine: an ffmpeg program on the search path,
    // where a run could find one, is never started, and none is installed beside the tool.
    void noFFmpegProgramRunsDuringABatch_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("normalise to mp3") << QStringList{QStringLiteral("-f"), QStringLiteral("mp3")};
        QTest::newRow("normalise, keep formats") << QStringList{};
        QTest::newRow("convert to 16-bit wav")
            << QStringList{QStringLiteral("--convert-only"), QStringLiteral("-f"), QStringLiteral("wav"),
                           QStringLiteral("-b"), QStringLiteral("16")};
    }
    void noFFmpegProgramRunsDuringABatch()
    {
        QFETCH(QStringList, options);
        QVERIFY(
            !QFileInfo::exists(QFileInfo(QStringLiteral(SONAVEL_CLI)).dir().filePath(u"../share/sonavel/ffmpeg"_s)));
        QVERIFY(tone(QStringLiteral("in/a.wav"), 1.0, -20));
        QVERIFY(tone(QStringLiteral("in/b.aiff"), 1.0, -14, 44100));
        QVERIFY(AudioFixtures::makeTone(path(QStringLiteral("in/c.m4a")), 1.0, -18, 44100));
        QVERIFY(AudioFixtures::makeTone(path(QStringLiteral("in/d.mp3")), 1.0, -18, 44100));
        const QString marker = path(QStringLiteral("started"));
        QVERIFY(QDir(root()).mkpath(QStringLiteral("bin")));
        for (const QString& name : {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
            QFile fake(path(QStringLiteral("bin/") + name));
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.write(QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> '%1'\nexit 1\n").arg(marker).toUtf8());
            fake.close();
            QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        QProcess process;
        prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + u':' + environment.value(u"PATH"_s));
        process.setProcessEnvironment(environment);
        process.setArguments(QStringList{QStringLiteral("-o"), QStringLiteral("out")} + options +
                             QStringList{QStringLiteral("in")});
        process.start();
        QVERIFY(process.waitForStarted());
        const CliProcess::Run run = CliProcess::finish(process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        QVERIFY(run.out.contains(L::filesProcessed(4)));
        QVERIFY2(!QFileInfo::exists(marker), qPrintable(marker));
        QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files).size(), 4);
    }

    void peakLimitedIsStillSuccess()
    {
        QVERIFY(tone(QStringLiteral("in.wav"), 1.5, -26));
        const CliProcess::Run run =
            cli({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-t"), QStringLiteral("-10"),
                 QStringLiteral("-c"), QStringLiteral("-9"), QStringLiteral("in.wav")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("limited by true peak")), qPrintable(run.out));
        QVERIFY(run.out.contains(L::filesProcessed(1) + u'\n' + L::reachedTarget(0) + u'\n' + L::peakLimited(1)));

        // The ceiling wins: about -29 LUFS with a peak of -26 can only rise by 17 dB.
        const auto measured = AudioFixtures::measure(path(QStringLiteral("out/in.wav")));
        QVERIFY(measured);
        QVERIFY2(qAbs(measured->integratedLUFS - -12.0) < 0.6, qPrintable(QString::number(measured->integratedLUFS)));
        QVERIFY(measured->truePeakDBTP < -8.5);
    }

    // Speech-like bursts with a plosive every 0.7 s, a peak-to-loudness ratio of about 19 dB: at the podcast
    // preset a linear gain stops some 4 dB short; the limiter takes the plosives down and the target is reached.
    void limiterReachesThePodcastTarget_data()
    {
        QTest::addColumn<bool>("limit");
        QTest::newRow("--limit") << true;
        QTest::newRow("linear, as before") << false;
    }
    void limiterReachesThePodcastTarget()
    {
        QFETCH(bool, limit);
        QVERIFY(AudioFixtures::makeFromLavfi(
            path(QStringLiteral("speech.wav")),
            QStringLiteral("aevalsrc='(random(0)*2-1)*0.12*(0.5+0.5*sin(2*PI*4*t))*(0.55+0.45*sin(2*PI*0.23*t+1))"
                           " + 0.25*exp(-mod(t,0.7)*900)*sin(2*PI*900*mod(t,0.7))*lt(mod(t,0.7),0.004)':s=48000:d=8"),
            {QStringLiteral("-af"), QStringLiteral("highpass=f=150,lowpass=f=3000"), QStringLiteral("-ac"),
             QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}));
        const auto source = AudioFixtures::measure(path(QStringLiteral("speech.wav")));
        QVERIFY(source);
        QVERIFY2(source->truePeakDBTP - source->integratedLUFS > 17, qPrintable(QString::number(source->truePeakDBTP)));

        QStringList arguments{QStringLiteral("-o"),        QStringLiteral("out"),      QStringLiteral("-p"),
                              QStringLiteral("podcast"),   QStringLiteral("--report"), QStringLiteral("report.csv"),
                              QStringLiteral("speech.wav")};
        if (limit) {
            arguments.prepend(QStringLiteral("--limit"));
        }
        const CliProcess::Run run = cli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const auto measured = AudioFixtures::measure(path(QStringLiteral("out/speech.wav")));
        QVERIFY(measured);
        qInfo("source %.1f LUFS %.1f dBTP; output %.2f LUFS %.2f dBTP", source->integratedLUFS, source->truePeakDBTP,
              measured->integratedLUFS, measured->truePeakDBTP);
        QVERIFY2(measured->truePeakDBTP <= -0.9, qPrintable(QString::number(measured->truePeakDBTP)));

        QFile report(path(QStringLiteral("report.csv")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList row = QString::fromUtf8(report.readAll()).split(QStringLiteral("\r\n")).at(1).split(u',');
        QCOMPARE(row.size(), 17);
        if (limit) {
            QVERIFY2(qAbs(measured->integratedLUFS - -16.0) <= 0.3,
                     qPrintable(QString::number(measured->integratedLUFS)));
            QCOMPARE(row.at(6), QStringLiteral("Success"));
            QVERIFY2(row.at(12).toDouble() > 2 && row.at(12).toDouble() <= 6.5, qPrintable(row.join(u',')));
            QVERIFY2(run.out.contains(QStringLiteral("limiter -")), qPrintable(run.out));
            QVERIFY(run.out.contains(L::reachedTarget(1) + u'\n' + L::limitedToTarget(1)));
        } else {
            // Held at the ceiling, short of the target by the peaks' excess.
            QVERIFY2(measured->integratedLUFS < -17.5, qPrintable(QString::number(measured->integratedLUFS)));
            QCOMPARE(row.at(6), QStringLiteral("Peak limited"));
            QCOMPARE(row.at(12), QString());
            QVERIFY(run.out.contains(L::peakLimited(1)));
            QVERIFY(!run.out.contains(QStringLiteral("limited to reach the target")));
        }
    }

    void convertOnly_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("sourceRate");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("outputRate");

        QTest::newRow("wav to mp3 at 44.1 kHz")
            << QStringLiteral("tone.wav") << 48000
            << QStringList{QStringLiteral("-f"), QStringLiteral("mp3"), QStringLiteral("-r"), QStringLiteral("44100")}
            << QStringLiteral("out/tone.mp3") << 44100;
        QTest::newRow("aiff kept, 16 bits at 48 kHz")
            << QStringLiteral("tone.aiff") << 44100
            << QStringList{QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-r"), QStringLiteral("48000")}
            << QStringLiteral("out/tone.aiff") << 48000;
        QTest::newRow("caf at the source's rate")
            << QStringLiteral("tone.wav") << 44100 << QStringList{QStringLiteral("--format"), QStringLiteral("caf")}
            << QStringLiteral("out/tone.caf") << 44100;
    }

    void convertOnly()
    {
        QFETCH(QString, source);
        QFETCH(int, sourceRate);
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(int, outputRate);

        QVERIFY(tone(source, 1.5, -20, sourceRate));
        const CliProcess::Run run =
            cli(QStringList{QStringLiteral("--convert-only"), QStringLiteral("-o"), QStringLiteral("out")} + arguments +
                QStringList{source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(source + QStringLiteral(" \u2192 ") + output + QStringLiteral(": converted")),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(L::filesProcessed(1) + u'\n' + L::converted(1) + u'\n'));

        const auto before = AudioFixtures::measure(path(source));
        const auto after = AudioFixtures::measure(path(output));
        QVERIFY(before && after);
        QCOMPARE(after->sampleRate, outputRate);
        // No gain: a conversion keeps the loudness.
        QVERIFY2(qAbs(after->integratedLUFS - before->integratedLUFS) < 0.5,
                 qPrintable(QString::number(after->integratedLUFS)));
    }

    // One normalising run per new output and kept format, end to end: the file's codec, rate and depth as
    // ffmpeg reads them, its loudness, and what its message says was not kept.
    void newFormats_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("sourceArguments");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("status");
        const QStringList cover{
            u"-f"_s,  u"lavfi"_s,     u"-i"_s, u"color=c=red:s=16x16:d=1"_s, u"-map"_s,        u"0:a"_s, u"-map"_s,
            u"1:v"_s, u"-frames:v"_s, u"1"_s,  u"-disposition:v:0"_s,        u"attached_pic"_s};
        QTest::newRow("96 kHz 24-bit wav to flac, depth kept")
            << u"hires.wav"_s << QStringList{u"-ar"_s, u"96000"_s, u"-c:a"_s, u"pcm_s24le"_s}
            << QStringList{u"-f"_s, u"flac"_s, u"-b"_s, u"keep"_s} << u"out/hires.flac"_s
            << u"Audio: flac, 96000 Hz, stereo, s32 (24 bit)"_s << u"done"_s;
        QTest::newRow("44.1 kHz mp3 with a cover to opus")
            << u"cover.mp3"_s << cover + QStringList{u"-c:v"_s, u"png"_s} << QStringList{u"-f"_s, u"opus"_s}
            << u"out/cover.opus"_s << u"Audio: opus, 48000 Hz, stereo"_s << u"done"_s;
        QTest::newRow("16-bit flac to m4a")
            << u"take.flac"_s << QStringList{u"-sample_fmt"_s, u"s16"_s} << QStringList{u"-f"_s, u"m4a"_s}
            << u"out/take.m4a"_s << u"Audio: aac (LC)"_s << u"done"_s;
        QTest::newRow("vorbis kept becomes opus")
            << u"talk.ogg"_s << QStringList{u"-c:a"_s, u"libvorbis"_s} << QStringList{} << u"out/talk.opus"_s
            << u"Audio: opus, 48000 Hz"_s << u"done"_s;
        QTest::newRow("mp3 with a cover to wav")
            << u"art.mp3"_s << cover + QStringList{u"-c:v"_s, u"png"_s} << QStringList{u"-f"_s, u"wav"_s}
            << u"out/art.wav"_s << u"Audio: pcm_s24le"_s << u"cover not kept"_s;
        QTest::newRow("5.1 flac to mp3") << u"surround.flac"_s << QStringList{u"-ac"_s, u"6"_s}
                                         << QStringList{u"-f"_s, u"mp3"_s} << u"out/surround.mp3"_s
                                         << u"Audio: mp3, 48000 Hz, stereo"_s << u"downmixed to stereo"_s;
    }
    void newFormats()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, sourceArguments);
        QFETCH(QStringList, options);
        QFETCH(QString, output);
        QFETCH(QString, stream);
        QFETCH(QString, status);
        const int rate = source.endsWith(u".mp3"_s) ? 44100 : 48000;
        QVERIFY(AudioFixtures::makeFromLavfi(
            path(source), u"aevalsrc=0.1*sin(2*PI*440*t)|0.08*sin(2*PI*660*t):s=%1:d=1.5"_s.arg(rate),
            sourceArguments));
        const CliProcess::Run run =
            cli(QStringList{u"-o"_s, u"out"_s, u"-p"_s, u"podcast"_s} + options + QStringList{source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        QVERIFY2(run.out.contains(source + u" \u2192 "_s + output + u": "_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(status), qPrintable(run.out));
        const AudioFixtures::FFmpegRun read = AudioFixtures::runFFmpeg({u"-hide_banner"_s, u"-i"_s, path(output)});
        QVERIFY2(read.stderrText.contains(stream), qPrintable(read.stderrText));
        const auto measured = AudioFixtures::measure(path(output));
        QVERIFY(measured);
        // A downmix is measured after the mix; the others reach the target.
        if (status != u"downmixed to stereo"_s) {
            QVERIFY2(qAbs(measured->integratedLUFS - -16.0) < 0.5,
                     qPrintable(QString::number(measured->integratedLUFS)));
        }
    }

    void unusableNamesAreNamedAsSkipped()
    {
        QVERIFY(tone(QStringLiteral("in/good.wav"), 1.0, -20));
        const QByteArray tree = QFile::encodeName(root());
        for (const QByteArray& name : {QByteArray("/in/Caf\xe9.wav"), QByteArray("/Ol\xe9.wav")}) {
            const QByteArray file = tree + name;
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        // The shell hands the tool a name's own bytes, which a QStringList cannot carry.
        QProcess process;
        prepare(process);
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({QStringLiteral("-c"),
                              QStringLiteral("exec \"$0\" --convert-only -o out \"$(printf 'Ol\\351.wav')\" in"),
                              QStringLiteral(SONAVEL_CLI)});
        process.start();
        QVERIFY(process.waitForStarted());
        const CliProcess::Run run = CliProcess::finish(process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(
                     QStringLiteral("1 added \u00B7 2 skipped, name or path not usable: Ol\\xE9.wav, Caf\\xE9.wav\n")),
                 qPrintable(run.err));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/good.wav"))));
        // QDir cannot remove a name it cannot decode.
        for (const QByteArray& name : {QByteArray("/in/Caf\xe9.wav"), QByteArray("/Ol\xe9.wav")}) {
            ::unlink(QByteArray(tree + name).constData());
        }
    }

    void damagedFileFailsAlone_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("summary");
        QTest::newRow("en") << u"en"_s
                            << u"in/middle.wav: Could not process “middle.wav”. The file may be damaged or use an "
                               u"unsupported codec.\n"_s
                            << u"3 files processed\n2 reached target loudness\n1 failed"_s;
        QTest::newRow("ru") << u"ru"_s
                            << u"in/middle.wav: Не удалось обработать «middle.wav». Файл может быть повреждён или "
                               u"использовать неподдерживаемый кодек.\n"_s
                            << u"3 файла обработано\n"_s;
    }
    void damagedFileFailsAlone()
    {
        QFETCH(QString, language);
        QFETCH(QString, line);
        QFETCH(QString, summary);
        QVERIFY(tone(QStringLiteral("in/first.wav"), 1.0, -20));
        QVERIFY(tone(QStringLiteral("in/last.wav"), 1.0, -20));
        QFile damaged(path(QStringLiteral("in/middle.wav")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("RIFF\x10\x00\x00\x00WAVEjunk that is no audio at all");
        damaged.close();

        const CliProcess::Run run =
            cli({QStringLiteral("-o"), QStringLiteral("out"), u"--language"_s, language, QStringLiteral("in")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
        QVERIFY2(run.out.contains(summary), qPrintable(run.out));
        // The same words in --json, under the same keys.
        const CliProcess::Run json = cli({u"--json"_s, u"-o"_s, u"out2"_s, u"--language"_s, language, u"in"_s});
        QCOMPARE(json.exitCode, 1);
        QJsonObject failed;
        for (const QString& text : json.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
            if (object.value(u"source"_s).toString().endsWith(u"/middle.wav"_s)) {
                failed = object;
            }
        }
        QCOMPARE(failed.value(u"status"_s).toString(), u"failed"_s);
        QCOMPARE(u"in/middle.wav: "_s + failed.value(u"message"_s).toString() + u'\n', line);
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/first.wav"))));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/last.wav"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out/middle.wav"))));
        QVERIFY(partFiles(path(QStringLiteral("out"))).isEmpty());
    }

    void quietShowsOnlyErrorsAndSummary()
    {
        QVERIFY(tone(QStringLiteral("in/good.wav"), 1.0, -20));
        QFile damaged(path(QStringLiteral("in/bad.wav")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not audio");
        damaged.close();

        const CliProcess::Run run =
            cli({QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("in")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, L::filesProcessed(2) + u'\n' + L::reachedTarget(1) + u'\n' + L::failedCount(1) + u'\n');
        const QStringList errors = run.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(errors.size(), 2);
        QVERIFY2(errors.first().startsWith(QStringLiteral("in/bad.wav: ")), qPrintable(run.err));
        // Under the failure, the last line of what the measurement said about the file.
        QVERIFY2(errors.at(1).startsWith(QStringLiteral("    Invalid data")) ||
                     errors.at(1).startsWith(QStringLiteral("    openFailed: Invalid data")),
                 qPrintable(run.err));
    }

    // A name at the file system's limit still gets its number on the next run: the stem loses whole characters.
    void fullLengthNameTwice()
    {
        // 125 two-byte letters, one ASCII letter and ".wav": 255 bytes.
        const QString stem = QString(125, QChar(0x0430)) + u'b';
        QVERIFY(tone(QStringLiteral("in/") + stem + QStringLiteral(".wav"), 1.0, -20));
        const QStringList arguments{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("in")};
        const CliProcess::Run first = cli(arguments);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        const CliProcess::Run second = cli(arguments);
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        // " 2" needs two bytes more: the "b" goes, then one whole letter, never half of one.
        const QString numbered = QString(124, QChar(0x0430)) + QStringLiteral(" 2.wav");
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/") + stem + QStringLiteral(".wav"))));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("out/") + numbered)));
        QVERIFY2(second.out.contains(QStringLiteral("Name shortened to fit the file system: ") + numbered),
                 qPrintable(second.out));
    }

    // A name cannot drive the terminal: its control characters print escaped, in result lines and messages.
    void controlCharactersInNamesAreEscaped()
    {
        QVERIFY(tone(QStringLiteral("in/plain.wav"), 1.0, -20));
        const QString name = QStringLiteral("in/clear\x1b[2J\nline.wav");
        QVERIFY(QFile::rename(path(QStringLiteral("in/plain.wav")), path(name)));
        const CliProcess::Run run = cli({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("in")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(!run.out.contains(u'\x1b') && !run.err.contains(u'\x1b'));
        QVERIFY2(
            run.out.contains(QStringLiteral("in/clear\\x1B[2J\\x0Aline.wav \u2192 out/clear\\x1B[2J\\x0Aline.wav: ")),
            qPrintable(run.out));
    }

    void languageChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<AppLanguage>("shown");

        QTest::newRow("system, nothing stored") << QString() << QStringList{} << AppLanguage::en;
        QTest::newRow("ru for this run") << QString() << QStringList{QStringLiteral("--language"), QStringLiteral("ru")}
                                         << AppLanguage::ru;
        QTest::newRow("system follows the stored ru") << QStringLiteral("ru") << QStringList{} << AppLanguage::ru;
        QTest::newRow("explicit system over the stored ru")
            << QStringLiteral("ru") << QStringList{QStringLiteral("--language=system")} << AppLanguage::en;
        QTest::newRow("en over the stored ru")
            << QStringLiteral("ru") << QStringList{QStringLiteral("--language=en")} << AppLanguage::en;
    }

    void languageChoice()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, arguments);
        QFETCH(AppLanguage, shown);

        if (!stored.isEmpty()) {
            QSettings settings(CliProcess::configFile(path(QStringLiteral("home"))), QSettings::IniFormat);
            settings.setValue(LanguageManager::key, stored);
        }
        QVERIFY(tone(QStringLiteral("in.wav"), 1.0, -20));
        const CliProcess::Run run =
            cli(arguments + QStringList{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("in.wav")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        const QString summary =
            inLanguage(shown, []() -> QString { return L::filesProcessed(1) + u'\n' + L::reachedTarget(1) + u'\n'; });
        QVERIFY2(run.out.contains(summary), qPrintable(run.out));
        QVERIFY(run.err.contains(inLanguage(shown, []() -> QString { return L::added(1); })));
        const QString done = shown == AppLanguage::ru ? QStringLiteral("готово") : QStringLiteral("done");
        QVERIFY(run.out.contains(QStringLiteral(", %1\n").arg(done)));

        // The choice is for this run only.
        const QVariant after = storedValue(LanguageManager::key);
        if (stored.isEmpty()) {
            QVERIFY(!after.isValid());
        } else {
            QCOMPARE(after.toString(), stored);
        }
    }
};

QTEST_GUILESS_MAIN(TestCliBatch)
#include "tst_cli_batch.moc"
