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

#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Lets the language be a column of the test table, whose cells are stored as QVariant.
Q_DECLARE_METATYPE(AppLanguage)

// Each file's status, the report's numbers and the summary's counts follow what ffmpeg's meter reads in the
// written files.
class TestCliVerdicts : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(installLanguage()); }

    void init() { QVERIFY(reset()); }

    // The statuses stand in the same order as the files. The summary column lists only the keys a
    // row cares about; other counts in the program's summary are not looked at.
    void verdictsFollowTheOutput_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QVariantMap>("summary");
        const QStringList podcast{u"-p"_s, u"podcast"_s};
        // Decaying bursts carry their loudness in their peaks: the limiter's 9 dB leave them well short.
        QTest::newRow("limiter cannot reach the target")
            << QStringList{u"bursts.wav"_s, u"tone.wav"_s} << QStringList{u"--limit=9"_s} + podcast << AppLanguage::en
            << QStringList{u"peakLimited"_s, u"done"_s}
            << QVariantMap{{u"reachedTarget"_s, 1}, {u"peakLimited"_s, 1}, {u"limitedToTarget"_s, 0}};
        // These rows run in both languages because the message of an unmeasurable file and the
        // summary lines are translated. The suffix keeps the row names apart.
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
            const QByteArray suffix = language == AppLanguage::ru ? ", ru" : "";
            QTest::newRow(QByteArray("silence and 40 ms" + suffix).constData())
                << QStringList{u"silence.wav"_s, u"short.mp3"_s} << podcast << language
                << QStringList{u"unmeasurable"_s, u"unmeasurable"_s}
                << QVariantMap{{u"reachedTarget"_s, 0}, {u"unmeasurable"_s, 2}};
            QTest::newRow(QByteArray("an album" + suffix).constData())
                << QStringList{u"A/loud.wav"_s, u"A/soft.wav"_s} << QStringList{u"-t"_s, u"-16"_s, u"--album"_s}
                << language << QStringList{u"album"_s, u"album"_s}
                << QVariantMap{{u"reachedTarget"_s, 0}, {u"albumTracks"_s, 2}};
        }
    }

    // Makes the row's fixtures, runs the program once on all of them, then checks every file by
    // its expected status and finally the counts and the summary lines.
    void verdictsFollowTheOutput()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, arguments);
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, statuses);
        QFETCH(QVariantMap, summary);
        QStringList inputs;
        for (const QString& file : files) {
            QVERIFY2(makeFixture(file), qPrintable(file));
            inputs.append(u"in/"_s + file);
        }
        // The level the checks below judge by. It does not steer the run: the rows set their own
        // target through "-p podcast" or "-t -16", so a row with another target would need this
        // value to change too.
        const double target = -16;
        const QStringList common{u"--json"_s,
                                 u"-o"_s,
                                 u"out"_s,
                                 u"--report"_s,
                                 u"report.csv"_s,
                                 u"--language"_s,
                                 language == AppLanguage::ru ? u"ru"_s : u"en"_s};
        const CliProcess::Run run = cli(common + arguments + inputs);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        // Keyed by the bare file name, so "A/loud.wav" is found as "loud.wav". Two files of one
        // row must therefore not share a name, even in different folders.
        QHash<QString, QJsonObject> lines;
        QJsonObject counts;
        // With --json each non-empty line is one object. The one with a "summary" key carries the
        // counts; the others describe one file each and may come in any order.
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.contains(u"summary"_s)) {
                counts = object.value(u"summary"_s).toObject();
            } else {
                lines.insert(QFileInfo(object.value(u"source"_s).toString()).fileName(), object);
            }
        }
        const QHash<QString, QStringList> rows = reportRows();
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = QFileInfo(files.at(i)).fileName();
            // A file the program never reported yields an empty object here, and the status
            // comparison then fails on an empty string.
            const QJsonObject line = lines.value(name);
            QCOMPARE(line.value(u"status"_s).toString(), statuses.at(i));
            const QString destination = line.value(u"destination"_s).toString();
            QVERIFY2(QFileInfo::exists(destination), qPrintable(destination));
            const QStringList row = rows.value(name);
            // Guards the row.at() calls below, which would assert on a short list. A file absent
            // from the report gives an empty row and stops here as well.
            QVERIFY2(row.size() >= 14, qPrintable(name));
            const QString status = statuses.at(i);
            // Such a file is still written, but with a gain of zero. It has no loudness to
            // compare, so the level checks are skipped.
            if (status == u"unmeasurable"_s) {
                QCOMPARE(line.value(u"message"_s).toString(), inLanguage(language, &L::tooQuietToMeasure));
                QCOMPARE(line.value(u"planned"_s).toObject().value(u"gain"_s).toDouble(), 0.0);
                QCOMPARE(row.at(4), u"+0.0"_s);
                QCOMPARE(row.at(6), u"Too quiet or too short to measure"_s);
                continue;
            }
            // Final LUFS and True peak are what the written file measures.
            const auto measured = AudioFixtures::measure(destination);
            QVERIFY(measured);
            const QString levels = u"%1: %2 LUFS %3 dBTP, report %4"_s.arg(name)
                                       .arg(measured->integratedLUFS)
                                       .arg(measured->truePeakDBTP)
                                       .arg(row.join(u','));
            const double reported = line.value(u"output"_s).toObject().value(u"integrated"_s).toDouble();
            // The program's own figure and this measurement come from two separate readings of the
            // audio, so a small difference is allowed.
            QVERIFY2(std::abs(reported - measured->integratedLUFS) <= 0.15, qPrintable(levels));
            // A cell with one decimal can be up to 0.05 away from the full value, as with -16.04
            // shown as -16.0; the extra 0.001 absorbs floating-point error.
            QVERIFY2(std::abs(row.at(3).toDouble() - reported) <= 0.051, qPrintable(levels));
            // Rounds the JSON value to one decimal before comparing: -1.26 becomes -12.6, then
            // -13, then -1.3.
            QCOMPARE(row.at(5).toDouble(),
                     std::round(line.value(u"output"_s).toObject().value(u"truePeak"_s).toDouble() * 10) / 10);
            // The two statuses split at 0.5 LU below the target: -16.4 LUFS still counts as done,
            // while -16.6 must be reported as peak limited.
            if (status == u"done"_s) {
                QCOMPARE(row.at(6), u"Success"_s);
                QVERIFY2(std::abs(measured->integratedLUFS - target) <= 0.5, qPrintable(levels));
            } else if (status == u"peakLimited"_s) {
                QCOMPARE(row.at(6), u"Peak limited"_s);
                QVERIFY2(measured->integratedLUFS < target - 0.5, qPrintable(levels));
                // Says how far it landed from the plan.
                QVERIFY2(line.value(u"message"_s).toString().contains(u"LU from the planned -16.0 LUFS"_s),
                         qPrintable(line.value(u"message"_s).toString()));
            } else if (status == u"album"_s) {
                QCOMPARE(row.at(6), u"Album gain"_s);
            }
        }

        // The default of -1 makes a key missing from the summary fail even where the expected
        // count is 0.
        for (auto it = summary.cbegin(); it != summary.cend(); ++it) {
            QVERIFY2(counts.value(it.key()).toInteger(-1) == it.value().toInt(), qPrintable(it.key()));
        }
        // The summary lines on standard error (with --json), in the run's language.
        const QStringList said = run.err.split(u'\n');
        // Looks for a whole line equal to the text, not for a part of one. The count is bound
        // inside the inner lambda because the text has to be made while inLanguage() has the run's
        // language selected.
        const auto says = [&](const std::function<QString(qint64)>& text, qint64 n) {
            return said.contains(inLanguage(language, [&] { return text(n); }));
        };
        // Checked for every row, also with a count of 0; the lines below are asked for only where
        // the row expects such files.
        QVERIFY2(says(&L::reachedTarget, summary.value(u"reachedTarget"_s).toInt()), qPrintable(run.err));
        if (summary.value(u"peakLimited"_s).toInt() > 0) {
            QVERIFY(says(&L::peakLimited, summary.value(u"peakLimited"_s).toInt()));
        }
        if (summary.value(u"unmeasurable"_s).toInt() > 0) {
            QVERIFY2(says(&L::unmeasurableCount, summary.value(u"unmeasurable"_s).toInt()), qPrintable(run.err));
        }
        if (summary.value(u"albumTracks"_s).toInt() > 0) {
            QVERIFY2(says(&L::albumTracksCount, summary.value(u"albumTracks"_s).toInt()), qPrintable(run.err));
        }
    }

    // An output folder equal to the sources' own: the sources are taken again (numbered copies beside them, the
    // overlap warning), what an earlier run wrote there is not, and a file given by name is never left out
    // without a word.
    void outputIntoTheSourcesFolder()
    {
        QVERIFY(makeFixture(u"Takes/a.wav"_s));
        QVERIFY(makeFixture(u"Takes/b.wav"_s));
        // The names of the sources a run took, without the summary object. They are sorted because
        // the order of the lines is not part of what is tested.
        const auto sources = [](const CliProcess::Run& run) {
            QStringList names;
            for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
                const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
                if (!object.contains(u"summary"_s)) {
                    names.append(QFileInfo(object.value(u"source"_s).toString()).fileName());
                }
            }
            names.sort();
            return names;
        };
        const QStringList both{u"a.wav"_s, u"b.wav"_s};
        // The first pass writes "a 2.wav" and "b 2.wav" next to the sources. The second finds four
        // files there, must still take only a.wav and b.wav, and moves on to "a 3.wav" and "b
        // 3.wav".
        for (const QString& next : {u"2"_s, u"3"_s}) {
            const CliProcess::Run run = cli({u"--json"_s, u"-o"_s, u"in/Takes"_s, u"in/Takes"_s});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY2(run.err.contains(inLanguage(AppLanguage::en, &L::warnInsideSource)), qPrintable(run.err));
            QCOMPARE(sources(run), both);
            QVERIFY(QFileInfo::exists(path(u"in/Takes/a "_s + next + u".wav"_s)));
            QVERIFY(QFileInfo::exists(path(u"in/Takes/b "_s + next + u".wav"_s)));
        }
        const CliProcess::Run one = cli({u"--json"_s, u"-o"_s, u"in/Takes"_s, u"in/Takes/a.wav"_s});
        QVERIFY2(one.exitCode == 0, qPrintable(one.err));
        QCOMPARE(sources(one), QStringList{u"a.wav"_s});

        // An earlier output given by name is left out, and the notice says why.
        const CliProcess::Run earlier = cli({u"-o"_s, u"in/Takes"_s, u"in/Takes/a 2.wav"_s});
        // Its only input is left out, so the run is expected to end with 2 and not with 0 as
        // above.
        QCOMPARE(earlier.exitCode, 2);
        QVERIFY2(
            earlier.err.contains(inLanguage(AppLanguage::en, [] { return L::earlierOutputsLeftOut({u"a 2.wav"_s}); })),
            qPrintable(earlier.err));
    }

    // With --skip-existing, an output Sonavel wrote whose source changed since is replaced in place, not
    // numbered past; an output changed by someone else since is never replaced.
    void skipExistingReplacesAStaleOutput()
    {
        const QString source = path(u"in/Takes/a.wav"_s);
        QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
        QVERIFY(AudioFixtures::makeTone(source, 1.0, -26));
        const QStringList arguments{u"--skip-existing"_s, u"--json"_s, u"-o"_s, u"out"_s, u"in/Takes"_s};
        // Reads the first line only. That is enough because the folder holds a single source,
        // whose line comes before the summary.
        const auto destination = [](const CliProcess::Run& run) {
            return QJsonDocument::fromJson(run.out.split(u'\n').first().toUtf8())
                .object()
                .value(u"destination"_s)
                .toString();
        };
        // Hidden files are not listed, so the program's own records do not count. The list is
        // sorted by name, which puts "a 2.wav" before "a.wav", as a space sorts before a dot.
        const auto outputs = [this] { return QDir(path(u"out"_s)).entryList({u"*.wav"_s}, QDir::Files); };
        CliProcess::Run run = cli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const qint64 firstSize = QFileInfo(path(u"out/a.wav"_s)).size();

        // A longer take saved under the same name.
        QVERIFY(QFile::remove(source));
        QVERIFY(AudioFixtures::makeTone(source, 2.0, -20));
        run = cli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(destination(run), path(u"out/a.wav"_s));
        QCOMPARE(outputs(), QStringList{u"a.wav"_s});
        // Two seconds of audio take about twice the bytes of one, so passing one and a half times
        // the first size shows that the new take was rendered into the old name.
        QVERIFY(QFileInfo(path(u"out/a.wav"_s)).size() > firstSize * 3 / 2);
        // The temporary files' names start with a dot, so they are listed only with QDir::Hidden.
        QVERIFY(QDir(path(u"out"_s)).entryList({u".svpart-*"_s}, QDir::Files | QDir::Hidden).isEmpty());
        // Unchanged since: up to date, nothing rendered.
        run = cli(arguments);
        // Searches the raw text, so it relies on the JSON being written without spaces after the
        // colon.
        QVERIFY2(run.out.contains(u"\"status\":\"upToDate\""_s), qPrintable(run.out));

        // Someone edits the output, then the source changes again: the edited file stays as it is.
        QFile edited(path(u"out/a.wav"_s));
        QVERIFY(edited.open(QIODevice::Append));
        edited.write("edited");
        edited.close();
        // The bytes after the edit. If the file could not be opened this would be empty, and the
        // last comparison would fail, since the file holds at least the appended word.
        const QByteArray kept = [&] {
            QFile file(path(u"out/a.wav"_s));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // A third length and level makes the source differ again, so the output is stale by its
        // source and edited at once. The edit must win.
        QVERIFY(QFile::remove(source));
        QVERIFY(AudioFixtures::makeTone(source, 1.5, -22));
        run = cli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(destination(run), path(u"out/a 2.wav"_s));
        QCOMPARE(outputs(), (QStringList{u"a 2.wav"_s, u"a.wav"_s}));
        QFile file(path(u"out/a.wav"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kept);
    }

private:
    // The name alone decides the content: a few names have their own recipe, and any other gets a
    // plain tone. Returns false if the folder or the file can't be made.
    bool makeFixture(const QString& file)
    {
        const QString target = path(u"in/"_s + file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            return false;
        }
        using AudioFixtures::makeFromLavfi;
        if (file == u"bursts.wav"_s) {
            // A 120 Hz tone that restarts every half second at 0.9 and dies away fast: after 50 ms
            // the factor is exp(-3), about 0.05. Six such bursts in three seconds give high peaks
            // and little loudness between them.
            return makeFromLavfi(target, u"aevalsrc='0.9*exp(-mod(t,0.5)*60)*sin(2*PI*120*t)':s=48000:d=3"_s,
                                 {u"-ac"_s, u"2"_s, u"-c:a"_s, u"pcm_s24le"_s});
        }
        if (file == u"silence.wav"_s) {
            // The silence source has no end of its own, so -t cuts it to one second.
            return makeFromLavfi(target, u"anullsrc=r=48000:cl=stereo"_s, {u"-t"_s, u"1"_s, u"-c:a"_s, u"pcm_s16le"_s});
        }
        // Integrated loudness is measured over blocks of 400 ms, and 40 ms can't fill even one.
        if (file == u"short.mp3"_s) {
            return makeFromLavfi(target, u"sine=f=440:r=44100:d=0.04"_s, {u"-c:a"_s, u"libmp3lame"_s});
        }
        // The album's two tracks lie 10 apart in level, one near the target of -16 and one far
        // below.
        if (file == u"A/loud.wav"_s) {
            return AudioFixtures::makeTone(target, 1.5, -17);
        }
        if (file == u"A/soft.wav"_s) {
            return AudioFixtures::makeTone(target, 1.5, -27);
        }
        return AudioFixtures::makeTone(target, 1.5, -26);
    }

    // Report rows by their first cell, the file name. An unreadable report gives an empty hash,
    // which the caller notices by the missing row.
    QHash<QString, QStringList> reportRows() const
    {
        QHash<QString, QStringList> rows;
        QFile report(path(u"report.csv"_s));
        if (!report.open(QIODevice::ReadOnly)) {
            return rows;
        }
        const QStringList lines = QString::fromUtf8(report.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        // Skips the header line. Cells are cut at every comma without regard to quotes, so fixture
        // names must not contain one.
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(u',');
            rows.insert(cells.first(), cells);
        }
        return rows;
    }
};

QTEST_GUILESS_MAIN(TestCliVerdicts)
#include "tst_cli_verdicts.moc"
