#include "AudioFixtures.h"
#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

// Album gain and dual mono through the built tool, checked with ffmpeg's own meter.
class TestCliAlbum : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QVERIFY(reset());
        // Tracks at about -30, -20 and -25 LUFS in one folder, two more in another.
        QVERIFY(tone(u"in/A/one.wav"_s, 1.5, -27));
        QVERIFY(tone(u"in/A/two.wav"_s, 1.5, -17));
        QVERIFY(tone(u"in/A/three.wav"_s, 1.5, -22));
        QVERIFY(tone(u"in/B/four.wav"_s, 1.5, -31));
        QVERIFY(tone(u"in/B/five.wav"_s, 1.5, -21));
    }

    void albumPerFolderAndWholeBatch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Sources below in/; their outputs keep the folder, or land flat in out/ when the folders are given.
        QTest::addColumn<QList<QStringList>>("albums");
        QTest::addColumn<bool>("flat");
        const QStringList a{u"A/one.wav"_s, u"A/two.wav"_s, u"A/three.wav"_s};
        const QStringList b{u"B/four.wav"_s, u"B/five.wav"_s};
        QTest::newRow("--album, one folder") << QStringList{u"--album"_s, u"in"_s} << QList<QStringList>{a, b} << false;
        // Folders given side by side land in one output folder but stay albums of their own.
        QTest::newRow("--album, two folders given")
            << QStringList{u"--album"_s, u"in/A"_s, u"in/B"_s} << QList<QStringList>{a, b} << true;
        QTest::newRow("--album=batch") << QStringList{u"--album=batch"_s, u"in"_s} << QList<QStringList>{a + b}
                                       << false;
    }

    void albumPerFolderAndWholeBatch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QStringList>, albums);
        QFETCH(bool, flat);
        // The dry run plans a batch measured whole; the run renders each album once its own tracks are measured,
        // with the same names and album gains.
        const QStringList common = QStringList{u"-t"_s, u"-16"_s, u"-o"_s, u"out"_s, u"--json"_s} + arguments;
        const CliProcess::Run dry = cli(QStringList{u"-n"_s} + common);
        QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
        const CliProcess::Run run = cli(common);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QHash<QString, QJsonObject> lines = jsonLines(run.out);
        QCOMPARE(lines.size(), 5);
        const QHash<QString, QJsonObject> planned = jsonLines(dry.out);
        QStringList plannedNames = planned.keys();
        QStringList placedNames = lines.keys();
        plannedNames.sort();
        placedNames.sort();
        QCOMPARE(placedNames, plannedNames);
        for (auto line = lines.cbegin(); line != lines.cend(); ++line) {
            const auto albumGain = [](const QJsonObject& object) {
                return object.value(u"album"_s).toObject().value(u"gain"_s).toDouble();
            };
            QCOMPARE(albumGain(*line), albumGain(planned.value(line.key())));
        }
        for (const QStringList& album : albums) {
            QStringList outputs;
            std::optional<double> albumGain;
            QStringList sources;
            for (const QString& track : album) {
                const QString output = flat ? QFileInfo(track).fileName() : track;
                sources.append(path(u"in/"_s + track));
                const QJsonObject line = lines.value(path(u"out/"_s + output));
                QVERIFY2(!line.isEmpty(), qPrintable(output));
                const double gain = line.value(u"planned"_s).toObject().value(u"gain"_s).toDouble();
                QCOMPARE(line.value(u"album"_s).toObject().value(u"gain"_s).toDouble(), gain);
                if (!albumGain) {
                    albumGain = gain;
                }
                QCOMPARE(gain, *albumGain);
                outputs.append(path(u"out/"_s + output));
            }
            // Independently: each track moved by the same amount, and the album together sits at the target.
            checkSameGain(sources, outputs);
            const auto together = measureConcatenation(outputs);
            QVERIFY(together);
            QVERIFY2(qAbs(together->integratedLUFS - -16.0) < 0.2,
                     qPrintable(QString::number(together->integratedLUFS)));
        }
        // The report names each album.
        QVERIFY(run.err.contains(u"album gain +"_s));
    }

    void peakLimitedAlbum()
    {
        // The loud track's peak holds the whole album below the target.
        QVERIFY(tone(u"in/C/loud.wav"_s, 1.5, -20));
        QVERIFY(tone(u"in/C/soft.wav"_s, 1.5, -30));
        const CliProcess::Run run = cli({u"-t"_s, u"-12"_s, u"-c"_s, u"-9"_s, u"--album"_s, u"-o"_s, u"out"_s,
                                         u"--report"_s, u"report.csv"_s, u"in/C"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        checkSameGain({path(u"in/C/loud.wav"_s), path(u"in/C/soft.wav"_s)},
                      {path(u"out/loud.wav"_s), path(u"out/soft.wav"_s)});
        const auto loud = AudioFixtures::measure(path(u"out/loud.wav"_s));
        QVERIFY(loud);
        QVERIFY2(loud->truePeakDBTP <= -9.0 + 0.3, qPrintable(QString::number(loud->truePeakDBTP)));
        QVERIFY2(loud->truePeakDBTP >= -9.0 - 0.5, qPrintable(QString::number(loud->truePeakDBTP)));
        const auto together = measureConcatenation({path(u"out/loud.wav"_s), path(u"out/soft.wav"_s)});
        QVERIFY(together && together->integratedLUFS < -12.5);
        QFile report(path(u"report.csv"_s));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(report.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows.at(0).contains(u",Album,Limiter reduction,"_s));
        for (const QString& row : rows.mid(1)) {
            // Placed by the album's gain, lowered for the ceiling: an album track, not one that reached the target.
            QVERIFY2(row.contains(u",Album gain,"_s), qPrintable(row));
            QVERIFY2(row.contains(u',' + path(u"in/C"_s) + u",,"_s), qPrintable(row));
        }
    }

    void failedTrackTakesNoPart()
    {
        QFile broken(path(u"in/A/broken.wav"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();
        const CliProcess::Run run = cli({u"-t"_s, u"-16"_s, u"--album"_s, u"--json"_s, u"-o"_s, u"out"_s, u"in/A"_s});
        QCOMPARE(run.exitCode, 1);
        // Three outputs and the failure, which has none.
        const QHash<QString, QJsonObject> lines = jsonLines(run.out);
        QCOMPARE(lines.size(), 4);
        checkSameGain({path(u"in/A/one.wav"_s), path(u"in/A/two.wav"_s), path(u"in/A/three.wav"_s)},
                      {path(u"out/one.wav"_s), path(u"out/two.wav"_s), path(u"out/three.wav"_s)});
        const auto together =
            measureConcatenation({path(u"out/one.wav"_s), path(u"out/two.wav"_s), path(u"out/three.wav"_s)});
        QVERIFY(together && qAbs(together->integratedLUFS - -16.0) < 0.2);
        QVERIFY(!QFileInfo::exists(path(u"out/broken.wav"_s)));
        QVERIFY(run.out.contains(u"\"status\":\"failed\""_s));
    }

    void dualMono_data()
    {
        QTest::addColumn<bool>("dualMono");
        QTest::addColumn<double>("lowestDifference");
        QTest::addColumn<double>("highestDifference");
        QTest::newRow("on") << true << 0.0 << 0.1;
        QTest::newRow("off") << false << 2.9 << 3.2;
    }

    void dualMono()
    {
        QFETCH(bool, dualMono);
        QFETCH(double, lowestDifference);
        QFETCH(double, highestDifference);
        // One material, as a mono file and as a two-channel file with both channels the same.
        QVERIFY(AudioFixtures::makeTone(path(u"mono.wav"_s), 1.5, -20));
        QVERIFY(AudioFixtures::makeTone(path(u"stereo.wav"_s), 1.5, -20, 48000, {u"-ac"_s, u"2"_s}));
        QStringList arguments{u"--json"_s, u"-t"_s, u"-23"_s, u"-o"_s, u"out"_s, u"mono.wav"_s, u"stereo.wav"_s};
        if (dualMono) {
            arguments.prepend(u"--dual-mono"_s);
        }
        const CliProcess::Run run = cli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // What a listener hears: the mono output played on both speakers, the stereo output as it is.
        const std::optional<double> mono = dualMonoLoudness(path(u"out/mono.wav"_s));
        const auto stereo = AudioFixtures::measure(path(u"out/stereo.wav"_s));
        QVERIFY(mono && stereo);
        // The verification hears the mono output the same way: its reading is ffmpeg's, with or without dual mono.
        const auto plainMono = AudioFixtures::measure(path(u"out/mono.wav"_s));
        QVERIFY(plainMono);
        double verified = std::numeric_limits<double>::quiet_NaN();
        const auto lines = jsonLines(run.out);
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (QFileInfo(it.key()).fileName() == u"mono.wav"_s) {
                verified = it.value().value(u"output"_s).toObject().value(u"integrated"_s).toDouble(verified);
            }
        }
        const double heard = dualMono ? *mono : plainMono->integratedLUFS;
        QVERIFY2(qAbs(verified - heard) < 0.15, qPrintable(u"%1 against %2"_s.arg(verified).arg(heard)));
        const double difference = *mono - stereo->integratedLUFS;
        QVERIFY2(difference >= lowestDifference - 0.05 && difference <= highestDifference,
                 qPrintable(QString::number(difference)));
        QVERIFY2(qAbs(stereo->integratedLUFS - -23.0) < 0.3, qPrintable(QString::number(stereo->integratedLUFS)));
    }

private:
    // The per-file objects by destination.
    static QHash<QString, QJsonObject> jsonLines(const QString& out)
    {
        QHash<QString, QJsonObject> lines;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.contains(u"source"_s)) {
                lines.insert(object.value(u"destination"_s).toString(), object);
            }
        }
        return lines;
    }

    // Output minus source as ffmpeg measures them, the same for every track: ffmpeg prints one decimal,
    // so two readings of the same shift may differ by its rounding, 0.1.
    static void checkSameGain(const QStringList& sources, const QStringList& outputs)
    {
        std::optional<double> first;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const auto source = AudioFixtures::measure(sources.at(i));
            const auto output = AudioFixtures::measure(outputs.at(i));
            QVERIFY2(source && output, qPrintable(outputs.at(i)));
            const double moved = output->integratedLUFS - source->integratedLUFS;
            if (!first) {
                first = moved;
            }
            QVERIFY2(qAbs(moved - *first) < 0.11, qPrintable(outputs.at(i) + u": "_s + QString::number(moved)));
        }
    }

    std::optional<AudioFixtures::Measurement> measureConcatenation(const QStringList& files) const
    {
        QStringList arguments{u"-v"_s, u"error"_s, u"-y"_s};
        QString inputs;
        for (int i = 0; i < files.size(); ++i) {
            arguments << u"-i"_s << files.at(i);
            inputs += u'[' + QString::number(i) + u":a]"_s;
        }
        const QString joined = path(u"album-joined.wav"_s);
        arguments << u"-filter_complex"_s << inputs + u"concat=n="_s + QString::number(files.size()) + u":v=0:a=1[a]"_s
                  << u"-map"_s << u"[a]"_s << joined;
        if (AudioFixtures::runFFmpeg(arguments).exitCode != 0) {
            return std::nullopt;
        }
        return AudioFixtures::measure(joined);
    }

    // ffmpeg's ebur128 with dualmono=true: a mono file heard on two speakers.
    static std::optional<double> dualMonoLoudness(const QString& file)
    {
        const auto run = AudioFixtures::runFFmpeg(
            {u"-nostats"_s, u"-i"_s, file, u"-af"_s, u"ebur128=peak=true:dualmono=true"_s, u"-f"_s, u"null"_s, u"-"_s});
        static const QRegularExpression integrated(u"\\bI:\\s+(-?[0-9.]+) LUFS"_s);
        QRegularExpressionMatch last;
        for (auto it = integrated.globalMatch(run.stderrText); it.hasNext();) {
            last = it.next();
        }
        if (run.exitCode != 0 || !last.hasMatch()) {
            return std::nullopt;
        }
        return last.captured(1).toDouble();
    }
};

QTEST_GUILESS_MAIN(TestCliAlbum)
#include "tst_cli_album.moc"
