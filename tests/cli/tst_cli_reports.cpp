#include "AudioFixtures.h"
#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// What the built tool writes besides audio, and a dry run that writes nothing: --plot's pictures, --report's
// file and the paths it refuses.
class TestCliReports : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { QVERIFY(reset()); }

    // One picture per measured file, named after it; a picture already there is kept and the new one numbered,
    // and a link in a name's place is never written through. The run (and a dry run) draws without a display.
    void plotWritesOnePicturePerFile_data()
    {
        QTest::addColumn<bool>("dryRun");
        QTest::newRow("run") << false;
        QTest::newRow("dry run") << true;
    }

    void plotWritesOnePicturePerFile()
    {
        QFETCH(bool, dryRun);
        QVERIFY(tone(QStringLiteral("in/a/x.wav"), 1.5, -26));
        QVERIFY(tone(QStringLiteral("in/b/x.wav"), 1.5, -10));
        QVERIFY(QDir(root()).mkpath(QStringLiteral("plots")));
        QFile taken(path(QStringLiteral("plots/x.png")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("kept");
        taken.close();
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere.png")), path(QStringLiteral("plots/x 2.png"))));

        QStringList arguments{QStringLiteral("-o"),    QStringLiteral("out"),        QStringLiteral("--plot"),
                              QStringLiteral("plots"), QStringLiteral("in/a/x.wav"), QStringLiteral("in/b/x.wav")};
        if (dryRun) {
            arguments.prepend(QStringLiteral("-n"));
        }
        QProcess process;
        prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.setArguments(arguments);
        process.start();
        const CliProcess::Run run = CliProcess::finish(process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("Pictures written: 2 in plots")), qPrintable(run.err));

        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("elsewhere.png"))));
        QVERIFY(QFileInfo(path(QStringLiteral("plots/x 2.png"))).isSymLink());
        for (const QString& name : {QStringLiteral("plots/x 3.png"), QStringLiteral("plots/x 4.png")}) {
            const QImage picture(path(name));
            QVERIFY2(!picture.isNull(), qPrintable(name));
            QCOMPARE(picture.size(), QSize(720, 240));
        }
    }

    void dryRunWritesNothing()
    {
        QVERIFY(tone(QStringLiteral("in/a/x.wav"), 1.5, -26));
        QVERIFY(tone(QStringLiteral("in/b/x.wav"), 1.5, -10));

        const CliProcess::Run run =
            cli({QStringLiteral("--dry-run"), QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-p"),
                 QStringLiteral("podcast"), QStringLiteral("in/a/x.wav"), QStringLiteral("in/b/x.wav")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Measured loudness, planned gain, final loudness and peak; the later same-named file is numbered.
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("in/a/x.wav: -")), qPrintable(lines.at(0)));
        QVERIFY(lines.at(0).contains(QStringLiteral(" LUFS, gain +")));
        QVERIFY(lines.at(0).contains(QStringLiteral(" \u2192 -16.0 LUFS, -")));
        QVERIFY(lines.at(0).endsWith(QStringLiteral(" dBTP \u2192 out/x.wav")));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("in/b/x.wav: -")), qPrintable(lines.at(1)));
        QVERIFY(lines.at(1).contains(QStringLiteral(" LUFS, gain -")));
        QVERIFY(lines.at(1).endsWith(QStringLiteral(" \u2192 out/x 2.wav")));
        QVERIFY(run.err.contains(QStringLiteral("Dry run: nothing was written.")));

        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));
        QCOMPARE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("home"), QStringLiteral("in")}));
    }

    void dryRunNeedsAMeasurementOnlyToNormalise_data()
    {
        QTest::addColumn<bool>("normalise");
        QTest::newRow("normalising") << true;
        QTest::newRow("converting") << false;
    }

    void dryRunNeedsAMeasurementOnlyToNormalise()
    {
        QFETCH(bool, normalise);
        QVERIFY(QDir(root()).mkpath(QStringLiteral("in")));
        QFile damaged(path(QStringLiteral("in/bad.wav")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not audio");
        damaged.close();
        QStringList arguments{QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("out"),
                              QStringLiteral("in/bad.wav")};
        if (!normalise) {
            arguments.prepend(QStringLiteral("--convert-only"));
        }
        const CliProcess::Run run = cli(arguments);
        // The engine cannot read it: the plan says the run would fail it, converting or not.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("in/bad.wav: Could not process")), qPrintable(run.err));
        QVERIFY2(!run.out.contains(QStringLiteral("out/bad.wav")), qPrintable(run.out));
    }

    // The preview and the run plan their destinations in one place: same names, same numbering.
    void dryRunNamesTheRunsDestinations()
    {
        const QStringList sources{u"in/a/take.wav"_s, u"in/b/take.wav"_s, u"in/c/Take.wav"_s, u"in/rec-song.wav"_s,
                                  u"in/song.wav"_s};
        for (const QString& source : sources) {
            QVERIFY(tone(source, 1.0, -20));
        }
        const QStringList arguments = QStringList{u"-o"_s, u"out"_s, u"--prefix"_s, u"rec-"_s} + sources;

        const CliProcess::Run preview = cli(QStringList{u"-n"_s} + arguments);
        QVERIFY2(preview.exitCode == 0, qPrintable(preview.err));
        QHash<QString, QString> planned;
        for (const QString& line : preview.out.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype arrow = line.lastIndexOf(u" \u2192 "_s);
            planned.insert(line.left(line.indexOf(u": "_s)), line.mid(arrow + 3));
        }

        const CliProcess::Run run = cli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QHash<QString, QString> written;
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype arrow = line.indexOf(u" \u2192 "_s);
            const qsizetype colon = line.indexOf(u": "_s, arrow);
            if (arrow > 0 && colon > arrow && sources.contains(line.left(arrow))) {
                written.insert(line.left(arrow), line.mid(arrow + 3, colon - arrow - 3));
            }
        }

        const QHash<QString, QString> expected{
            {u"in/a/take.wav"_s, u"out/rec-take.wav"_s},   {u"in/b/take.wav"_s, u"out/rec-take 2.wav"_s},
            {u"in/c/Take.wav"_s, u"out/rec-Take 3.wav"_s}, {u"in/rec-song.wav"_s, u"out/rec-song.wav"_s},
            {u"in/song.wav"_s, u"out/rec-song 2.wav"_s},
        };
        QCOMPARE(planned, expected);
        QCOMPARE(written, expected);
        for (const QString& output : expected) {
            QVERIFY2(QFileInfo::exists(path(output)), qPrintable(output));
        }
    }

    // The report of a dry run holds the same columns, from the analysis alone; no audio is written.
    void dryRunReport()
    {
        QVERIFY(tone(QStringLiteral("in/quiet.wav"), 1.5, -30));
        QVERIFY(tone(QStringLiteral("in/loud.wav"), 1.5, -3));
        const CliProcess::Run run =
            cli({QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-p"),
                 QStringLiteral("podcast"), QStringLiteral("--report"), QStringLiteral("plan.csv"),
                 QStringLiteral("in/quiet.wav"), QStringLiteral("in/loud.wav")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("Report written: plan.csv")));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));

        QFile report(path(QStringLiteral("plan.csv")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(report.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0),
                 QStringLiteral("Source file,Output file,Original LUFS,Final LUFS,Applied gain,True peak,"
                                "Status,Source true peak,Loudness range,Measured LUFS,Measured true peak,Album,"
                                "Limiter reduction,Max momentary,Max short-term,Meets spec,Planned LUFS"));
        const QStringList quiet = lines.at(1).split(u',');
        const QStringList loud = lines.at(2).split(u',');
        QCOMPARE(quiet.size(), 17);
        QCOMPARE(quiet.at(0), QStringLiteral("quiet.wav"));
        QCOMPARE(quiet.at(3), QStringLiteral("-16.0"));
        QCOMPARE(quiet.at(6), QStringLiteral("Success"));
        QVERIFY2(loud.at(4).startsWith(u'-'), qPrintable(lines.at(2)));
        const auto reference = AudioFixtures::measure(path(QStringLiteral("in/quiet.wav")));
        QVERIFY(reference);
        QVERIFY(qAbs(quiet.at(2).toDouble() - reference->integratedLUFS) <= 0.15);
        QVERIFY(qAbs(quiet.at(7).toDouble() - reference->truePeakDBTP) <= 0.25);
        // Nothing was rendered, so nothing was measured after a render; no album without --album.
        QCOMPARE(quiet.mid(9, 4), (QStringList{QString(), QString(), QString(), QString()}));
        // The source's maxima are known from the measurement; no delivery target was asked for.
        QVERIFY2(quiet.at(13).toDouble() < 0 && quiet.at(14).toDouble() < 0, qPrintable(lines.at(1)));
        QCOMPARE(quiet.at(15), QString());
        QCOMPARE(quiet.at(16), u"-16.0"_s);
    }

    void reportWriteFailure_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString en = u"Could not save the report: "_s;
        const QString ru = u"Не удалось сохранить отчёт: "_s;
        QTest::newRow("after a run") << QStringList{u"-o"_s, u"out"_s} << u"en"_s << en;
        QTest::newRow("after a run, ru") << QStringList{u"-o"_s, u"out"_s} << u"ru"_s << ru;
        QTest::newRow("dry run, ru") << QStringList{u"-o"_s, u"out"_s, u"--dry-run"_s} << u"ru"_s << ru;
        QTest::newRow("check, ru") << QStringList{u"--check"_s, u"ebu-r128"_s} << u"ru"_s << ru;
    }
    void reportWriteFailure()
    {
        QFETCH(QStringList, mode);
        QFETCH(QString, language);
        QFETCH(QString, message);
        QVERIFY(tone(QStringLiteral("in.wav"), 1.0, -20));
        // A folder at the report's path cannot be replaced by a file, not even by root.
        QVERIFY(QDir(root()).mkpath(QStringLiteral("report.csv")));

        const CliProcess::Run run =
            cli(mode + QStringList{u"--language"_s, language, u"--report"_s, u"report.csv"_s, u"in.wav"_s});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Only a run renders; the report comes last either way.
        const bool renders = mode == QStringList{u"-o"_s, u"out"_s};
        QCOMPARE(QFileInfo::exists(path(QStringLiteral("out/in.wav"))), renders);
    }

    void reportPathIsRefusedBeforeAnyWork_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a queued source") << QStringLiteral("in/take.wav") << QStringLiteral("files to process");
        QTest::newRow("a source through ./")
            << QStringLiteral("./in/../in/take.wav") << QStringLiteral("files to process");
        QTest::newRow("a planned output") << QStringLiteral("out/take.wav") << QStringLiteral("this run's outputs");
        QTest::newRow("a numbered planned output")
            << QStringLiteral("out/take 2.wav") << QStringLiteral("this run's outputs");
        QTest::newRow("a folder that does not exist")
            << QStringLiteral("missing/report.csv") << QStringLiteral("does not exist");
        QTest::newRow("under a regular file")
            << QStringLiteral("in/take.wav/report.csv") << QStringLiteral("does not exist");
        QTest::newRow("an earlier run's output") << QStringLiteral("old/take.wav") << QStringLiteral("an audio file");
        QTest::newRow("the record's snapshot")
            << QStringLiteral("old/.sonavel-manifest.json") << QStringLiteral("run record");
        QTest::newRow("the record's lock")
            << QStringLiteral("old/.sonavel-manifest.json.lock") << QStringLiteral("run record");
        QTest::newRow("a journal") << QStringLiteral("old/.sonavel-manifest.d/host-1-00000000.jsonl")
                                   << QStringLiteral("run record");
        QTest::newRow("inside the record's folder")
            << QStringLiteral("old/.sonavel-manifest.d/report.csv") << QStringLiteral("run record");
    }

    void reportPathIsRefusedBeforeAnyWork()
    {
        QFETCH(QString, report);
        QFETCH(QString, reason);
        QVERIFY(tone(QStringLiteral("in/take.wav"), 1.0, -20));
        QVERIFY(tone(QStringLiteral("in/Sub/take.wav"), 1.0, -20));
        // An earlier run's output folder, with its record.
        QVERIFY(tone(QStringLiteral("old/take.wav"), 1.0, -20));
        QVERIFY(QDir(root()).mkpath(QStringLiteral("old/.sonavel-manifest.d")));
        for (const char* name : {"old/.sonavel-manifest.json", "old/.sonavel-manifest.json.lock"}) {
            QFile file(path(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile source(path(QStringLiteral("in/take.wav")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray before = source.readAll();
        source.close();
        // Both takes flat in one folder: the second is planned as "take 2.wav".
        const CliProcess::Run run = cli({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("--report"),
                                         report, QStringLiteral("in/take.wav"), QStringLiteral("in/Sub/take.wav")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(TestCliReports)
#include "tst_cli_reports.moc"
