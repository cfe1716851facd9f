#include "AudioFixtures.h"
#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both fields start at minus infinity, so the first parsed reading replaces them, and a value that
// is still infinite afterwards shows that no log line matched.
struct Levels {
    double momentaryMax = -HUGE_VAL;
    double shortTermMax = -HUGE_VAL;
};

// The loudest M and S of ffmpeg's own 100 ms log.
std::optional<Levels> ffmpegMaxima(const QString& path)
{
    // The null muxer throws the audio away; only the meter's log on stderr is wanted.
    const auto run = AudioFixtures::runFFmpeg(
        {u"-hide_banner"_s, u"-nostats"_s, u"-i"_s, path, u"-af"_s, u"ebur128"_s, u"-f"_s, u"null"_s, u"-"_s});
    if (run.exitCode != 0) {
        return std::nullopt;
    }
    // Takes M and S from the running log lines alone. The t: and TARGET: parts keep the closing
    // summary out, and a reading that is not a plain number does not match. Static, so the pattern
    // is compiled once.
    static const QRegularExpression frame(
        uR"(\bt:\s*[0-9.]+\s+TARGET:\S+ LUFS\s+M:\s*(-?[0-9.]+)\s+S:\s*(-?[0-9.]+))"_s);
    Levels levels;
    for (auto it = frame.globalMatch(run.stderrText); it.hasNext();) {
        const auto match = it.next();
        levels.momentaryMax = std::max(levels.momentaryMax, match.captured(1).toDouble());
        levels.shortTermMax = std::max(levels.shortTermMax, match.captured(2).toDouble());
    }
    // An ffmpeg run that exits with 0 but logs no readable line still counts as no result, so a
    // caller cannot compare against minus infinity.
    return std::isfinite(levels.momentaryMax) ? std::optional(levels) : std::nullopt;
}

// Writes the lavfi expression as a mono 48 kHz WAV levelled to `lufs` as ffmpeg's ebur128 measures it.
bool makeAt(const QString& path, const QString& expression, double seconds, double lufs)
{
    // One expression gives one channel, hence mono. QString::number keeps short durations plain,
    // so 4 seconds ends the source with d=4.
    const QString source = u"aevalsrc="_s + expression + u":s=48000:d="_s + QString::number(seconds);
    // Float samples let the later gain steps go above full scale or far down without clipping or
    // coarse rounding.
    if (!AudioFixtures::makeFromLavfi(path, source, {u"-c:a"_s, u"pcm_f32le"_s})) {
        return false;
    }
    // Measures, then corrects by the difference, at most twice. A file at -23.0 wanted at -22.2
    // gives off = 0.8 and the filter volume=0.800dB. The second pass catches what is left when
    // gating makes loudness move by a little more or less than the gain.
    for (int pass = 0; pass < 2; ++pass) {
        const auto measured = AudioFixtures::measure(path);
        if (!measured) {
            return false;
        }
        const double off = lufs - measured->integratedLUFS;
        // Within 0.05 the value still prints as the wanted tenth: -22.24 and -22.16 both read
        // -22.2, the text the verdicts() row for over.wav looks for.
        if (std::abs(off) < 0.05) {
            return true;
        }
        // ffmpeg cannot read and overwrite one file in the same run, so the gain goes to a
        // neighbour. Its name must end in .wav, since ffmpeg picks the container from the
        // extension.
        const QString level = path + u".tmp.wav"_s;
        // The order matters: QFile::rename refuses to replace an existing file, so the old one is
        // removed first, and only after ffmpeg has succeeded.
        if (AudioFixtures::runFFmpeg({u"-y"_s, u"-v"_s, u"error"_s, u"-i"_s, path, u"-af"_s,
                                      u"volume="_s + QString::number(off, 'f', 3) + u"dB"_s, u"-c:a"_s, u"pcm_f32le"_s,
                                      level})
                    .exitCode != 0 ||
            !QFile::remove(path) || !QFile::rename(level, path)) {
            return false;
        }
    }
    // The loop can end right after its second gain step without measuring the result, so the file
    // is judged once more here.
    const auto measured = AudioFixtures::measure(path);
    return measured && std::abs(measured->integratedLUFS - lufs) < 0.05;
}

// Finds one file's object in output that has one JSON object per line. The slash before the name
// stops pass.wav from matching bypass.wav, and the summary line is passed over because it has no
// matching source. With no match the result is an empty object, whose lookups give defaults, so
// callers must also compare a value that a default cannot meet.
QJsonObject jsonLineFor(const QString& out, const QString& fileName)
{
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value(u"source"_s).toString().endsWith(u'/' + fileName)) {
            return object;
        }
    }
    return {};
}

} // namespace

// sonavel-cli --check and --spec on files made to meet or miss each rule, judged against ffmpeg's meter.
class TestCliCheck : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Moves this process's QStandardPaths to test locations, away from the user's own settings
        // and data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_fixtures.isValid());
        const QString sine = u"0.1*sin(2*PI*1000*t)"_s;
        QVERIFY(makeAt(fixture(u"pass.wav"_s), sine, 4, -23.0));
        QVERIFY(makeAt(fixture(u"over.wav"_s), sine, 2, -22.2));
        // Single-sample clicks near -0.3 dBFS add no loudness; a true peak is never below the sample peak.
        QVERIFY(makeAt(fixture(u"peak.wav"_s), u"0.1*sin(2*PI*997*t)+0.95*eq(mod(n\\,24000)\\,1)"_s, 2, -23.0));
        // 27 s of quiet and one loud 3 s stretch, about -15 LUFS, together at -23.
        QVERIFY(makeAt(fixture(u"stretch.wav"_s), u"0.1*sin(2*PI*1000*t)*if(between(t\\,12\\,15)\\,3.92\\,1)"_s, 30,
                       -23.0));
        // makeAt() fixes only the loudness, and its gain moves the clicks too. This confirms that
        // they still exceed -1 dBTP, on which the true-peak rows depend.
        const auto peak = AudioFixtures::measure(fixture(u"peak.wav"_s));
        QVERIFY(peak && peak->truePeakDBTP > -1.0);
        QFile rate(fixture(u"rate.json"_s));
        QVERIFY(rate.open(QIODevice::WriteOnly));
        rate.write(R"({"name": "Rate", "integrated": {"target": -20}, "sampleRate": 44100})");
        rate.close();
        // Made so that stretch.wav meets the integrated rule and misses the other four: its
        // momentary maximum is near -15 against -20, its range cannot exceed the 11.9 dB step
        // against a minimum of 20, and it is 48 kHz mono.
        QFile custom(fixture(u"house.json"_s));
        QVERIFY(custom.open(QIODevice::WriteOnly));
        custom.write(R"({"name": "House rules", "integrated": {"target": -23, "tolerance": 1},
                         "momentaryMax": -20, "loudnessRange": {"min": 20}, "sampleRate": 44100, "channels": 2})");
    }

    void init() { QVERIFY(reset()); }

    void verdicts_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QString>("line");

        QTest::newRow("at -23 meets EBU R128") << u"ebu-r128"_s << u"pass.wav"_s << QStringList{} << u"PASS"_s;
        QTest::newRow("0.8 LU over misses integrated") << u"ebu-r128"_s << u"over.wav"_s << QStringList{u"integrated"_s}
                                                       << u"FAIL integrated -22.2 LUFS (target -23.0 \u00b10.5)"_s;
        QTest::newRow("a click over -1 dBTP misses the true peak")
            << u"ebu-r128"_s << u"peak.wav"_s << QStringList{u"truePeak"_s} << u"FAIL true peak -0."_s;
        QTest::newRow("a loud stretch meets EBU R128")
            << u"ebu-r128"_s << u"stretch.wav"_s << QStringList{} << u"PASS"_s;
        QTest::newRow("a loud stretch misses S1's short-term maximum")
            << u"ebu-r128-s1"_s << u"stretch.wav"_s << QStringList{u"shortTermMax"_s} << u"FAIL max short-term -1"_s;
        QTest::newRow("0.8 LU over meets ATSC A/85") << u"atsc-a85"_s << u"over.wav"_s << QStringList{} << u"PASS"_s;
        QTest::newRow("the click misses ATSC A/85")
            << u"atsc-a85"_s << u"peak.wav"_s << QStringList{u"truePeak"_s} << u"(max -2.0)"_s;
        QTest::newRow("a delivery target file's rules")
            << fixture(u"house.json"_s) << u"stretch.wav"_s
            << QStringList{u"momentaryMax"_s, u"loudnessRange"_s, u"sampleRate"_s, u"channels"_s}
            << u"sample rate 48000 Hz (44100 Hz), channels 1 (2)"_s;
    }

    // The console line, the --json check and the exit status of one file; nothing is written.
    void verdicts()
    {
        QFETCH(QString, spec);
        QFETCH(QString, file);
        QFETCH(QStringList, failures);
        QFETCH(QString, line);

        const auto plain = cli({u"--check"_s, spec, fixture(file)});
        QCOMPARE(plain.exitCode, failures.isEmpty() ? 0 : 1);
        QVERIFY2(plain.out.contains(fixture(file) + u": "_s), qPrintable(plain.out));
        QVERIFY2(plain.out.contains(line), qPrintable(plain.out));

        const auto json = cli({u"--check"_s, spec, u"--json"_s, fixture(file)});
        QCOMPARE(json.exitCode, plain.exitCode);
        const QJsonObject check = jsonLineFor(json.out, file).value(u"check"_s).toObject();
        QCOMPARE(check.value(u"pass"_s).toBool(), failures.isEmpty());
        QCOMPARE(check.value(u"spec"_s).toString(), spec.endsWith(u".json"_s) ? u"House rules"_s : spec);
        QStringList names;
        for (const QJsonValue& name : check.value(u"failures"_s).toArray()) {
            names.append(name.toString());
        }
        QCOMPARE(names, failures);
        QCOMPARE(QDir(root()).entryList(QDir::Files), QStringList{});
    }

    void batchCountAndExit()
    {
        const auto all = cli({u"--check"_s, u"ebu-r128"_s, fixture(u"pass.wav"_s), fixture(u"stretch.wav"_s)});
        QCOMPARE(all.exitCode, 0);
        QVERIFY2(all.out.contains(u"2 of 2 meet EBU R128"_s), qPrintable(all.out));

        // With --json the closing sentence is expected on stderr, which leaves stdout to JSON
        // lines, the last of them the summary. One miss among the files is enough for exit status
        // 1.
        const auto some = cli({u"--check"_s, u"ebu-r128"_s, u"--json"_s, fixture(u"pass.wav"_s), fixture(u"over.wav"_s),
                               fixture(u"peak.wav"_s)});
        QCOMPARE(some.exitCode, 1);
        QVERIFY2(some.err.contains(u"1 of 3 meets EBU R128"_s), qPrintable(some.err));
        const QString last = some.out.split(u'\n', Qt::SkipEmptyParts).last();
        const QJsonObject summary = QJsonDocument::fromJson(last.toUtf8()).object().value(u"summary"_s).toObject();
        QCOMPARE(summary.value(u"check"_s).toObject().value(u"pass"_s).toInt(), 1);
        QCOMPARE(summary.value(u"check"_s).toObject().value(u"fail"_s).toInt(), 2);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QString>("language");
        // A row fills either json, the text of a spec file to be written, or spec, passed on as it
        // stands. The text travels as data because the row's directory does not exist yet when the
        // rows are built.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("message");

        const QString names = u"ebu-r128, ebu-r128-s1, atsc-a85"_s;
        QTest::newRow("unknown id") << u"en"_s << QString() << u"ebu"_s
                                    << QStringList{u"Invalid value \u201Cebu\u201D for --check"_s, names};
        QTest::newRow("unknown id, ru") << u"ru"_s << QString() << u"ebu"_s
                                        << QStringList{u"Недопустимое значение"_s, names};
        QTest::newRow("wrong type") << u"en"_s << uR"({"name": "X", "integrated": {"target": "loud"}})"_s << QString()
                                    << QStringList{u"\u201Cintegrated.target\u201D has the wrong type"_s};
        QTest::newRow("wrong type, ru") << u"ru"_s << uR"({"name": "X", "integrated": {"target": "loud"}})"_s
                                        << QString() << QStringList{u"Поле \u00abintegrated.target\u00bb"_s};
        QTest::newRow("misspelt field") << u"en"_s << uR"({"name": "X", "truePeak": -1})"_s << QString()
                                        << QStringList{u"unknown field \u201CtruePeak\u201D"_s};
        QTest::newRow("no name") << u"en"_s << uR"({"truePeakMax": -1})"_s << QString()
                                 << QStringList{u"lacks the field \u201Cname\u201D"_s};
        QTest::newRow("out of range") << u"en"_s << uR"({"name": "X", "truePeakMax": 3})"_s << QString()
                                      << QStringList{u"\u201CtruePeakMax\u201D is out of range"_s};
        QTest::newRow("not JSON, ru") << u"ru"_s << u"name: X"_s << QString()
                                      << QStringList{u"не является правильным JSON"_s};
        QTest::newRow("missing file") << u"en"_s << QString() << u"nowhere.json"_s
                                      << QStringList{u"Could not read the spec file"_s};
    }

    // Exit status 2, the message names what is wrong, nothing is measured.
    void usageErrors()
    {
        QFETCH(QString, language);
        QFETCH(QString, json);
        QFETCH(QString, spec);
        QFETCH(QStringList, message);
        if (!json.isEmpty()) {
            spec = path(u"spec.json"_s);
            // The file object goes out of scope at the end of this block, which flushes and closes
            // it before the program reads it.
            QFile file(spec);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(json.toUtf8());
        }
        // Both options must reject a bad spec in the same way. The rows are worded for --check, so
        // each part is copied and the option name swapped in before the search.
        for (const QString& option : {u"--check"_s, u"--spec"_s}) {
            const auto run = cli({u"--language"_s, language, option, spec, u"-o"_s, u"out"_s, fixture(u"pass.wav"_s)});
            QCOMPARE(run.exitCode, 2);
            for (QString part : message) {
                part.replace(u"--check"_s, option);
                QVERIFY2(run.err.contains(part), qPrintable(run.err));
            }
            QVERIFY(!QFileInfo::exists(path(u"out"_s)));
        }
    }

    void listSpecsStartsWithTheIds()
    {
        const auto run = cli({u"--list-specs"_s});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(u'\n');
        // The ids must be the first three lines, bare and in this order, the same order the
        // unknown-id message uses.
        QCOMPARE(lines.mid(0, 3), (QStringList{u"ebu-r128"_s, u"ebu-r128-s1"_s, u"atsc-a85"_s}));
        QVERIFY(lines.contains(u""_s));
        QVERIFY(run.out.contains(u"EBU R 128"_s));
        QVERIFY(run.out.contains(u"max short-term \u2264 -18.0 LUFS"_s));
    }

    void maximaAgreeWithFFmpeg_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("a loud stretch") << u"stretch.wav"_s;
        QTest::newRow("a steady tone") << u"pass.wav"_s;
    }

    void maximaAgreeWithFFmpeg()
    {
        QFETCH(QString, file);
        const auto reference = ffmpegMaxima(fixture(file));
        QVERIFY(reference);
        const auto run = cli({u"--check"_s, u"ebu-r128"_s, u"--json"_s, fixture(file)});
        const QJsonObject measured = jsonLineFor(run.out, file).value(u"measured"_s).toObject();
        // A missing field becomes 1, far from the negative reference values, so absence fails the
        // comparison below.
        const double momentary = measured.value(u"momentaryMax"_s).toDouble(1);
        const double shortTerm = measured.value(u"shortTermMax"_s).toDouble(1);
        QVERIFY2(std::abs(momentary - reference->momentaryMax) <= 0.2,
                 qPrintable(u"%1 against %2"_s.arg(momentary).arg(reference->momentaryMax)));
        QVERIFY2(std::abs(shortTerm - reference->shortTermMax) <= 0.2,
                 qPrintable(u"%1 against %2"_s.arg(shortTerm).arg(reference->shortTermMax)));
    }

    void htmlReport_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("fail");
        QTest::newRow("en") << u"en"_s << u"Pass"_s << u"Fail"_s;
        // The Russian failing text contains the passing word in lower case, so the verdicts are
        // told apart by how they start.
        QTest::newRow("ru") << u"ru"_s << u"Соответствует"_s << u"Не соответствует"_s;
    }

    // One self-contained page: every file with its verdict and one inline picture, nothing fetched.
    void htmlReport()
    {
        QFETCH(QString, language);
        QFETCH(QString, pass);
        QFETCH(QString, fail);
        const auto run = cli({u"--language"_s, language, u"--check"_s, u"ebu-r128"_s, u"--report"_s, u"qc.html"_s,
                              fixture(u"pass.wav"_s), fixture(u"over.wav"_s), fixture(u"peak.wav"_s)});
        QCOMPARE(run.exitCode, 1);
        QFile page(path(u"qc.html"_s));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray bytes = page.readAll();
        // Reading the page as XML demands well-formed markup, with every element closed, which is
        // stricter than HTML itself.
        QXmlStreamReader xml(bytes);
        QHash<QString, QString> verdicts;
        QHash<QString, int> pictures;
        QString current;
        QString batch;
        int failingCells = 0;
        // After a parse error readNext() returns Invalid and never EndDocument, so the error test
        // is what ends the loop then.
        while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
            if (!xml.isStartElement()) {
                continue;
            }
            const auto attributes = xml.attributes();
            const QString classes = attributes.value(u"class"_s).toString();
            QVERIFY2(xml.name() != u"script"_s && xml.name() != u"link"_s && xml.name() != u"iframe"_s,
                     qPrintable(xml.name().toString()));
            for (const auto& attribute : attributes) {
                if (attribute.name() == u"src"_s || attribute.name() == u"href"_s) {
                    QVERIFY2(attribute.value().startsWith(u"data:image/png;base64,"_s),
                             qPrintable(attribute.value().left(40).toString()));
                }
            }
            // The name cell sets the file that later verdicts and pictures are booked under, so it
            // must come first in its row. A picture before any name would be counted under an
            // empty key and break the exact comparison below.
            if (xml.name() == u"td"_s && classes == u"name"_s) {
                current = xml.readElementText();
            } else if (xml.name() == u"td"_s && classes.startsWith(u"verdict"_s)) {
                verdicts.insert(current, xml.readElementText(QXmlStreamReader::IncludeChildElements));
            } else if (xml.name() == u"td"_s && classes.contains(u"fail"_s)) {
                ++failingCells;
            } else if (xml.name() == u"img"_s) {
                ++pictures[current];
            } else if (xml.name() == u"div"_s && attributes.value(u"id"_s) == u"batch-verdict"_s) {
                batch = xml.readElementText();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString() + QString::number(xml.lineNumber()) + u':' +
                                             QString::number(xml.columnNumber())));
        QCOMPARE(verdicts.size(), 3);
        QVERIFY(verdicts.value(u"pass.wav"_s).startsWith(pass));
        QVERIFY(verdicts.value(u"over.wav"_s).startsWith(fail));
        QVERIFY(verdicts.value(u"peak.wav"_s).startsWith(fail));
        QCOMPARE(pictures, (QHash<QString, int>{{u"pass.wav"_s, 1}, {u"over.wav"_s, 1}, {u"peak.wav"_s, 1}}));
        // The integrated cell of one file and the true-peak cell of the other.
        QCOMPARE(failingCells, 2);
        // Only pass.wav meets the spec, so the batch sentence starts with 1 in both languages.
        QVERIFY(batch.contains(u"EBU R128"_s) && batch.startsWith(u"1 "_s));
        QVERIFY(bytes.contains("@media print"));
        QVERIFY(bytes.contains("EBU R 128 (2020)"));
    }

    void specRenderVerdicts_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("meets");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("rate");
        QTest::newRow("normalised to ATSC A/85") << u"atsc-a85"_s << u"over.wav"_s << -24.0 << u"yes"_s << 0 << 48000;
        QTest::newRow("S1 cannot be reached by gain alone")
            << u"ebu-r128-s1"_s << u"stretch.wav"_s << -23.0 << u"no"_s << 1 << 48000;
        QTest::newRow("a delivery target file's rate is the output's")
            << fixture(u"rate.json"_s) << u"pass.wav"_s << -20.0 << u"yes"_s << 0 << 44100;
    }

    // --spec sets the target and ceiling, and each output is judged as written.
    void specRenderVerdicts()
    {
        QFETCH(QString, spec);
        QFETCH(QString, file);
        QFETCH(double, target);
        QFETCH(QString, meets);
        QFETCH(int, exitCode);
        QFETCH(int, rate);
        const auto run = cli({u"--spec"_s, spec, u"-o"_s, u"out"_s, u"--report"_s, u"report.csv"_s, fixture(file)});
        // Not QCOMPARE, so that a wrong status prints what the program said.
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        // The output keeps the input's file name inside the folder given to -o. Measuring it here
        // checks the audio apart from the program's own verdict.
        const auto output = AudioFixtures::measure(path(u"out/"_s + file));
        QVERIFY(output);
        QVERIFY2(std::abs(output->integratedLUFS - target) <= 0.2, qPrintable(QString::number(output->integratedLUFS)));
        QCOMPARE(output->sampleRate, rate);
        QVERIFY2(run.out.contains(meets == u"yes"_s ? u"1 of 1 meets"_s : u"0 of 1 meet"_s), qPrintable(run.out));
        QFile report(path(u"report.csv"_s));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(report.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QVERIFY(lines.at(0).endsWith(u",Max momentary,Max short-term,Meets spec,Planned LUFS"_s));
        // Index 15 counts from zero and a shorter row yields an empty string, which fails. The
        // plain split knows nothing of CSV quoting, so no earlier field may contain a comma.
        QVERIFY2(lines.at(1).split(u',').value(15) == meets, qPrintable(lines.at(1)));
    }

private:
    QString fixture(const QString& name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliCheck)
#include "tst_cli_check.moc"
