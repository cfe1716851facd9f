#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Command lines that cannot run: exit status 2, a message naming the fault, nothing written.
class TestCliUsage : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QVERIFY(reset());
        QFile notes(path(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not audio");
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        const QString out = QStringLiteral("out");
        const QString in = QStringLiteral("in.wav");
        QTest::newRow("no arguments") << QStringList{} << QStringLiteral("No file or folder given.");
        QTest::newRow("no input") << QStringList{QStringLiteral("-o"), out}
                                  << QStringLiteral("No file or folder given.");
        QTest::newRow("no output") << QStringList{in} << QStringLiteral("The output folder is required");
        QTest::newRow("tag with output") << QStringList{QStringLiteral("--tag"), QStringLiteral("-o"), out, in}
                                         << QStringLiteral("--tag cannot be combined with --output: it writes "
                                                           "loudness tags into the files themselves");
        QTest::newRow("tag with output, ru")
            << QStringList{QStringLiteral("--language=ru"), QStringLiteral("--tag"), QStringLiteral("-o"), out, in}
            << QStringLiteral("--tag нельзя сочетать с --output");
        QTest::newRow("unknown long option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("-o"), out, in}
                                             << QStringLiteral("Unknown option \u201C--bogus\u201D.");
        QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x"), QStringLiteral("-o"), out, in}
                                              << QStringLiteral("Unknown option \u201C-x\u201D.");
        QTest::newRow("value missing") << QStringList{in, QStringLiteral("-o")}
                                       << QStringLiteral("Option \u201C-o\u201D needs a value.");
        QTest::newRow("target too low") << QStringList{QStringLiteral("-o"), out, QStringLiteral("-t"),
                                                       QStringLiteral("-70.1"), in}
                                        << QStringLiteral("Invalid value \u201C-70.1\u201D for --target: expected -70");
        QTest::newRow("target too high") << QStringList{QStringLiteral("-o"), out, QStringLiteral("--target=-4.9"), in}
                                         << QStringLiteral("Invalid value \u201C-4.9\u201D for --target");
        QTest::newRow("target not a number")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("-t"), QStringLiteral("loud"), in}
            << QStringLiteral("Invalid value \u201Cloud\u201D for --target");
        QTest::newRow("ceiling above zero")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("-c"), QStringLiteral("0.5"), in}
            << QStringLiteral("Invalid value \u201C0.5\u201D for --ceiling: expected -9 \u2026 0.");
        QTest::newRow("ceiling below -9")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("-c"), QStringLiteral("-10"), in}
            << QStringLiteral("Invalid value \u201C-10\u201D for --ceiling");
        QTest::newRow("unknown preset")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("-p"), QStringLiteral("loudest"), in}
            << QStringLiteral("Invalid value \u201Cloudest\u201D for --preset: expected theatre_ambience, ");
        QTest::newRow("preset with target") << QStringList{QStringLiteral("-o"),
                                                           out,
                                                           QStringLiteral("-p"),
                                                           QStringLiteral("podcast"),
                                                           QStringLiteral("-t"),
                                                           QStringLiteral("-20"),
                                                           in}
                                            << QStringLiteral("--target cannot be combined with --preset.");
        QTest::newRow("format") << QStringList{QStringLiteral("-o"), out, QStringLiteral("-f"), QStringLiteral("ogg"),
                                               in}
                                << QStringLiteral("Invalid value \u201Cogg\u201D for --format: expected keep, wav, "
                                                  "aiff, flac, caf, mp3, m4a, opus.");
        QTest::newRow("bit depth") << QStringList{QStringLiteral("-o"), out, QStringLiteral("-b"), QStringLiteral("20"),
                                                  in}
                                   << QStringLiteral(
                                          "Invalid value \u201C20\u201D for --bit-depth: expected 16, 24 or keep.");
        QTest::newRow("sample rate")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("-r"), QStringLiteral("32000"), in}
            << QStringLiteral("Invalid value \u201C32000\u201D for --sample-rate: expected keep, 44100, 48000.");
        QTest::newRow("prefix with a slash")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("--prefix"), QStringLiteral("a/b"), in}
            << QStringLiteral("Invalid value \u201Ca/b\u201D for --prefix");
        QTest::newRow("no jobs") << QStringList{QStringLiteral("-o"), out, QStringLiteral("-j"), QStringLiteral("0"),
                                                in}
                                 << QStringLiteral(
                                        "Invalid value \u201C0\u201D for --jobs: expected auto, 1 \u2026 256.");
        QTest::newRow("jobs not a number")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("-j"), QStringLiteral("many"), in}
            << QStringLiteral("Invalid value \u201Cmany\u201D for --jobs");
        QTest::newRow("language") << QStringList{QStringLiteral("-o"), out, QStringLiteral("--language"),
                                                 QStringLiteral("de"), in}
                                  << QStringLiteral("Invalid value \u201Cde\u201D for --language: expected system, en, "
                                                    "ru.");
        QTest::newRow("audio tracks")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("--audio-tracks=second"), in}
            << QStringLiteral("Invalid value \u201Csecond\u201D for --audio-tracks: expected first, all.");
        QTest::newRow("audio tracks, ru")
            << QStringList{QStringLiteral("--language=ru"),  QStringLiteral("-o"),    out,
                           QStringLiteral("--audio-tracks"), QStringLiteral("every"), in}
            << QStringLiteral("Недопустимое значение \u00ABevery\u00BB для --audio-tracks");
        QTest::newRow("only an unsupported file") << QStringList{QStringLiteral("-o"), out, QStringLiteral("notes.txt")}
                                                  << QStringLiteral("None of the inputs is a supported audio file");
        QTest::newRow("a path that does not exist")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("missing.wav")}
            << QStringLiteral("None of the inputs is a supported audio file");
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        const CliProcess::Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("sonavel-cli: ") + message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));
    }

    void helpDocumentsEveryOption()
    {
        const CliProcess::Run run = cli({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith(QStringLiteral("Usage: sonavel-cli [options] <file-or-folder>...")));
        const QStringList options{QStringLiteral("-o, --output <DIR>"),
                                  QStringLiteral("-p, --preset <ID>"),
                                  QStringLiteral("-t, --target <LUFS>"),
                                  QStringLiteral("-c, --ceiling <DBTP>"),
                                  QStringLiteral("--convert-only"),
                                  QStringLiteral("-f, --format <MODE>"),
                                  QStringLiteral("-b, --bit-depth"),
                                  QStringLiteral("-r, --sample-rate"),
                                  QStringLiteral("--prefix <TEXT>"),
                                  QStringLiteral("--report <FILE>"),
                                  QStringLiteral("-n, --dry-run"),
                                  QStringLiteral("-j, --jobs <N|auto>"),
                                  QStringLiteral("--language"),
                                  QStringLiteral("-q, --quiet"),
                                  QStringLiteral("-h, --help"),
                                  QStringLiteral("-v, --version"),
                                  QStringLiteral("--audio-tracks <first|all>"),
                                  QStringLiteral("streaming (-14 LUFS)"),
                                  QStringLiteral("Exit status: 0")};
        for (const QString& option : options) {
            QVERIFY2(run.out.contains(option), qPrintable(option));
        }
    }

    void usageErrorInRussian()
    {
        const CliProcess::Run run =
            cli({QStringLiteral("--language"), QStringLiteral("ru"), QStringLiteral("-o"), QStringLiteral("out"),
                 QStringLiteral("-f"), QStringLiteral("ogg"), QStringLiteral("in.wav")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("Недопустимое значение \u00ABogg\u00BB для --format")),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(CliProcess::configFile(home())));
    }

private:
};

// Supplies main() with a QCoreApplication, which is enough as no window is opened. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cli_usage.moc"
