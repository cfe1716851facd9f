#include "FakeRunner.h"

#include "loudness/LoudnessAnalysisService.h"

#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(std::optional<LoudnessMeasurement>)

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

QString block(const QString& inputI = QStringLiteral("\"-27.61\""),
              const QString& inputLRA = QStringLiteral("\"6.30\""), bool withOffset = true)
{
    QString text = QStringLiteral("{\n\t\"input_i\" : %1,\n\t\"input_tp\" : \"-4.02\",\n\t\"input_lra\" : %2,\n"
                                  "\t\"input_thresh\" : \"-38.05\",\n\t\"output_i\" : \"-32.01\",\n"
                                  "\t\"normalization_type\" : \"dynamic\"")
                       .arg(inputI, inputLRA);
    if (withOffset) {
        text += QStringLiteral(",\n\t\"target_offset\" : \"0.12\"");
    }
    return text + QStringLiteral("\n}\n");
}

const QString logPrefix = QStringLiteral("Input #0, wav, from '/tmp/{odd} name.wav':\n"
                                         "  Stream #0:0: Audio: pcm_s16le, 48000 Hz, stereo\n"
                                         "[Parsed_loudnorm_0 @ 0x55d0c0a3c200] \n");

LoudnessMeasurement worked(double inputI = -27.61)
{
    return {inputI, -4.02, 6.30, -38.05, 0.12};
}

FFmpegResult ffmpegOutput(int code, const QString& stderrText)
{
    return {code, QStringLiteral("ignored {\"input_i\": \"1\"}"), stderrText};
}

} // namespace

class TestLoudnessAnalysis : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void parse_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<LoudnessMeasurement>>("expected");
        QTest::newRow("worked example") << logPrefix + block() << std::optional(worked());
        QTest::newRow("bare block") << block() << std::optional(worked());
        QTest::newRow("earlier braces in a log line")
            << QStringLiteral("[x] {a} and {\"input_i\": \"1\"}\n") + block() << std::optional(worked());
        QTest::newRow("text after the block") << block() + QStringLiteral("[out#0] done\n") << std::optional(worked());
        QTest::newRow("unterminated last brace")
            << block() + QStringLiteral("{ \"input_i\" : ") << std::optional<LoudnessMeasurement>();
        QTest::newRow("number instead of string")
            << block(QStringLiteral("\"-27.61\""), QStringLiteral("6.30")) << std::optional<LoudnessMeasurement>();
        QTest::newRow("null value") << block(QStringLiteral("null")) << std::optional<LoudnessMeasurement>();
        QTest::newRow("missing target_offset") << block(QStringLiteral("\"-27.61\""), QStringLiteral("\"6.30\""), false)
                                               << std::optional<LoudnessMeasurement>();
        QTest::newRow("-inf") << block(QStringLiteral("\"-inf\"")) << std::optional(worked(-inf));
        QTest::newRow("INF upper case") << block(QStringLiteral("\"INF\"")) << std::optional(worked(inf));
        QTest::newRow("-Inf mixed case") << block(QStringLiteral("\"-Inf\"")) << std::optional(worked(-inf));
        QTest::newRow("nan is not a number here")
            << block(QStringLiteral("\"nan\"")) << std::optional<LoudnessMeasurement>();
        QTest::newRow("infinity spelled out")
            << block(QStringLiteral("\"infinity\"")) << std::optional<LoudnessMeasurement>();
        QTest::newRow("comma decimal") << block(QStringLiteral("\"-27,61\"")) << std::optional<LoudnessMeasurement>();
        QTest::newRow("trailing unit") << block(QStringLiteral("\"-27.61 LUFS\""))
                                       << std::optional<LoudnessMeasurement>();
        QTest::newRow("empty string value") << block(QStringLiteral("\"\"")) << std::optional<LoudnessMeasurement>();
        QTest::newRow("exponent form") << block(QStringLiteral("\"-2.761e1\"")) << std::optional(worked());
        QTest::newRow("invalid json") << QStringLiteral("{\"input_i\" \"-1\"}") << std::optional<LoudnessMeasurement>();
        QTest::newRow("empty object") << QStringLiteral("{}") << std::optional<LoudnessMeasurement>();
        QTest::newRow("no brace") << QStringLiteral("Error opening input\n") << std::optional<LoudnessMeasurement>();
        QTest::newRow("empty text") << QString() << std::optional<LoudnessMeasurement>();
    }
    void parse()
    {
        QFETCH(QString, output);
        QFETCH(std::optional<LoudnessMeasurement>, expected);
        QCOMPARE(LoudnessMeasurement::parse(output), expected);
    }

    void commandLine_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("truePeak");
        QTest::addColumn<QString>("filter");
        QTest::newRow("defaults") << -32.0 << -1.0 << QStringLiteral("loudnorm=I=-32.0:TP=-1.0:print_format=json");
        QTest::newRow("broadcast") << -23.0 << -1.0 << QStringLiteral("loudnorm=I=-23.0:TP=-1.0:print_format=json");
        QTest::newRow("tie rounds to even")
            << -14.25 << -1.5 << QStringLiteral("loudnorm=I=-14.2:TP=-1.5:print_format=json");
        QTest::newRow("positive, no plus")
            << -9.96 << 0.5 << QStringLiteral("loudnorm=I=-10.0:TP=0.5:print_format=json");
    }
    void commandLine()
    {
        QFETCH(double, target);
        QFETCH(double, truePeak);
        QFETCH(QString, filter);
        // The locale of the user must not leak into ffmpeg's arguments.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto runner = std::make_shared<FakeRunner>(ffmpegOutput(0, block()));
        LoudnessAnalysisService service(runner);
        const QString path = QString::fromUtf8("/tmp/Мой файл's.wav");
        QVERIFY(service.analyze(QUrl::fromLocalFile(path), target, truePeak, makeCancellationToken()).isOk());
        QLocale::setDefault(QLocale::c());
        const QStringList expected{QStringLiteral("-hide_banner"),
                                   QStringLiteral("-nostats"),
                                   QStringLiteral("-i"),
                                   path,
                                   QStringLiteral("-af"),
                                   filter,
                                   QStringLiteral("-f"),
                                   QStringLiteral("null"),
                                   QStringLiteral("-")};
        QCOMPARE(runner->calls(), QList<QStringList>{expected});
        QCOMPARE(LoudnessAnalysisService::arguments(path, target, truePeak), expected);
    }

    void evaluation_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<AnalysisFailure>("failure");
        QTest::newRow("success") << 0 << logPrefix + block() << true << AnalysisFailure();
        QTest::newRow("non-zero status, block present") << 1 << logPrefix + block() << true << AnalysisFailure();
        QTest::newRow("terminated, block present") << 255 << block() << true << AnalysisFailure();
        QTest::newRow("non-zero status, no block")
            << 1 << QStringLiteral("x.wav: Invalid data found when processing input\n") << false
            << AnalysisFailure(LoudnessAnalysisError::ffmpegFailed(
                   1, QStringLiteral("x.wav: Invalid data found when processing input\n")));
        QTest::newRow("zero status, empty output")
            << 0 << QString() << false << AnalysisFailure(LoudnessAnalysisError::parseFailed(QString()));
        QTest::newRow("zero status, broken block")
            << 0 << block(QStringLiteral("-27.61")) << false
            << AnalysisFailure(LoudnessAnalysisError::parseFailed(block(QStringLiteral("-27.61"))));
    }
    void evaluation()
    {
        QFETCH(int, code);
        QFETCH(QString, stderrText);
        QFETCH(bool, succeeds);
        QFETCH(AnalysisFailure, failure);
        LoudnessAnalysisService service(std::make_shared<FakeRunner>(ffmpegOutput(code, stderrText)));
        const auto result = service.analyze(QUrl::fromLocalFile(QStringLiteral("/x.wav")), -23, -1, nullptr);
        QCOMPARE(result.isOk(), succeeds);
        if (succeeds) {
            QCOMPARE(result.value(), LoudnessMeasurement::parse(stderrText).value());
        } else {
            QCOMPARE(result.error(), failure);
        }
    }

    void runnerFailuresPassThrough_data()
    {
        QTest::addColumn<FFmpegError>("error");
        QTest::newRow("binary not found") << FFmpegError::binaryNotFound();
        QTest::newRow("launch failed") << FFmpegError::launchFailed(QStringLiteral("Permission denied"));
    }
    void runnerFailuresPassThrough()
    {
        QFETCH(FFmpegError, error);
        LoudnessAnalysisService service(std::make_shared<FakeRunner>(error));
        const auto result = service.analyze(QUrl::fromLocalFile(QStringLiteral("/x.wav")), -23, -1, nullptr);
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), AnalysisFailure(error));
    }

    void describeFailure_data()
    {
        QTest::addColumn<AnalysisFailure>("failure");
        QTest::addColumn<QString>("description");
        QTest::newRow("ffmpegFailed") << AnalysisFailure(LoudnessAnalysisError::ffmpegFailed(
                                             1, QStringLiteral("x.wav: Invalid data\n")))
                                      << QStringLiteral("ffmpegFailed(code: 1, stderr: \"x.wav: Invalid data\\n\")");
        QTest::newRow("negative code") << AnalysisFailure(LoudnessAnalysisError::ffmpegFailed(-22, QString()))
                                       << QStringLiteral("ffmpegFailed(code: -22, stderr: \"\")");
        QTest::newRow("parseFailed") << AnalysisFailure(LoudnessAnalysisError::parseFailed(QStringLiteral("no json")))
                                     << QStringLiteral("parseFailed(\"no json\")");
        QTest::newRow("escapes") << AnalysisFailure(LoudnessAnalysisError::parseFailed(
                                        QStringLiteral("a\\b 'c' \"d\"\te\r\n") + QChar(0) + QChar(0x1b) + QChar(0x7f) +
                                        QString::fromUtf8(" «файл» ✓")))
                                 << QStringLiteral(
                                        "parseFailed(\"a\\\\b \\'c\\' \\\"d\\\"\\te\\r\\n\\0\\u{1b}\\u{7f}") +
                                        QString::fromUtf8(" «файл» ✓\")");
        QTest::newRow("binaryNotFound") << AnalysisFailure(FFmpegError::binaryNotFound())
                                        << QStringLiteral("binaryNotFound");
        QTest::newRow("launchFailed") << AnalysisFailure(
                                             FFmpegError::launchFailed(QStringLiteral("execve: Permission denied")))
                                      << QStringLiteral("launchFailed(\"execve: Permission denied\")");
    }
    void describeFailure()
    {
        QFETCH(AnalysisFailure, failure);
        QFETCH(QString, description);
        QCOMPARE(describeAnalysisFailure(failure), description);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessAnalysis)
#include "tst_loudnessanalysis.moc"
