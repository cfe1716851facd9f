#include "AudioFixtures.h"
#include "FakeRunner.h"

#include "loudness/LoudnessProcessingService.h"
#include "loudness/OutputPlacement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// An analyser that answers with a prepared outcome and remembers what it was asked.
class FakeAnalyzer : public LoudnessAnalyzing {
public:
    explicit FakeAnalyzer(Result<LoudnessMeasurement, AnalysisFailure> outcome)
        : m_outcome(std::move(outcome))
    {
    }

    Result<LoudnessMeasurement, AnalysisFailure> analyze(const QUrl& fileURL, double target, double truePeak,
                                                         const CancellationTokenPtr& cancellation) const override
    {
        ++calls;
        lastURL = fileURL;
        lastTarget = target;
        lastTruePeak = truePeak;
        if (cancelDuringAnalysis && cancellation) {
            cancellation->cancel();
        }
        return m_outcome;
    }

    bool cancelDuringAnalysis = false;
    mutable int calls = 0;
    mutable QUrl lastURL;
    mutable double lastTarget = 0;
    mutable double lastTruePeak = 0;

private:
    Result<LoudnessMeasurement, AnalysisFailure> m_outcome;
};

FFmpegResult exited(int code, const QString& stderrText = {})
{
    return {code, {}, stderrText};
}

OutputEncoding wav24()
{
    return {QStringLiteral("wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}};
}

QStringList svpartFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".svpart-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

const QRegularExpression partName(QStringLiteral(R"(^\.svpart-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-)"
                                                 R"([0-9A-F]{12}-out\.wav$)"));

} // namespace

class TestLoudnessProcessing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_source = m_dir->filePath(QStringLiteral("take one.wav"));
        QFile source(m_source);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("not audio, the fakes never read it");
        m_item =
            AudioFileItem::make(QUrl::fromLocalFile(m_source), QStringLiteral("take one.wav"), SourceAudioFormat::wav);
        m_item.measurement = LoudnessMeasurement{-20, -7, 6, -30.5, 0.4};
        m_settings = ProcessingSettings();
        m_settings.customTargetLUFS = -14;
        m_settings.selectedPreset = LoudnessPreset::builtIn().last();
        m_settings.truePeakCeiling = -1;
        m_settings.sampleRateMode = SampleRateMode::rate44100;
        m_runner = std::make_shared<FakeRunner>(exited(0));
        m_runner->onRun = [](const QStringList& arguments, const CancellationTokenPtr&) {
            FakeRunner::writeOutput(arguments);
        };
        m_analyzer = std::make_shared<FakeAnalyzer>(LoudnessMeasurement{-20, -3, 6, -30.5, 0.4});
    }

    void renderCommandLines_data()
    {
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<LoudnessMeasurement>("measurement");
        QTest::addColumn<SampleRateMode>("rateMode");
        QTest::addColumn<QStringList>("middle");
        QTest::newRow("normalise, full gain")
            << true << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4} << SampleRateMode::rate44100
            << QStringList{QStringLiteral("-af"), QStringLiteral("volume=6.00dB"), QStringLiteral("-ar"),
                           QStringLiteral("44100")};
        QTest::newRow("normalise, limited gain")
            << true << LoudnessMeasurement{-20, -3, 6, -30.5, 0.4} << SampleRateMode::rate48000
            << QStringList{QStringLiteral("-af"), QStringLiteral("volume=2.00dB"), QStringLiteral("-ar"),
                           QStringLiteral("48000")};
        QTest::newRow("normalise, attenuation rounded")
            << true << LoudnessMeasurement{-5.123, -0.5, 6, -15, 0.4} << SampleRateMode::rate48000
            << QStringList{QStringLiteral("-af"), QStringLiteral("volume=-8.88dB"), QStringLiteral("-ar"),
                           QStringLiteral("48000")};
        QTest::newRow("silent source renders with no gain")
            << true << LoudnessMeasurement{-inf, -inf, 0, -70, inf} << SampleRateMode::rate44100
            << QStringList{QStringLiteral("-af"), QStringLiteral("volume=0.00dB"), QStringLiteral("-ar"),
                           QStringLiteral("44100")};
        QTest::newRow("conversion has no filter")
            << false << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4} << SampleRateMode::rate48000
            << QStringList{QStringLiteral("-ar"), QStringLiteral("48000")};
        QTest::newRow("unreadable source, preserved rate falls back")
            << false << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4} << SampleRateMode::preserveOriginal
            << QStringList{QStringLiteral("-ar"), QStringLiteral("48000")};
    }
    void renderCommandLines()
    {
        QFETCH(bool, normalize);
        QFETCH(LoudnessMeasurement, measurement);
        QFETCH(SampleRateMode, rateMode);
        QFETCH(QStringList, middle);
        m_item.measurement = measurement;
        m_settings.normalizeLoudness = normalize;
        m_settings.sampleRateMode = rateMode;
        const QString outFolder = m_dir->filePath(QStringLiteral("out/sub"));
        const auto result = service().process(m_item, QUrl::fromLocalFile(outFolder + QStringLiteral("/out.wav")),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(m_analyzer->calls, 0);

        const QList<QStringList> calls = m_runner->calls();
        QCOMPARE(calls.size(), 1);
        const QStringList arguments = calls.first();
        const QStringList expected = QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner"),
                                                 QStringLiteral("-nostats"), QStringLiteral("-i"), m_source} +
                                     middle + wav24().codecArguments;
        QCOMPARE(arguments.mid(0, arguments.size() - 1), expected);
        const QFileInfo part(arguments.last());
        QCOMPARE(part.absolutePath(), outFolder);
        QVERIFY2(partName.match(part.fileName()).hasMatch(), qPrintable(part.fileName()));

        const auto filter = normalize ? std::optional(middle.at(1)) : std::nullopt;
        QCOMPARE(LoudnessProcessingService::renderArguments(m_source, filter, middle.last().toLongLong(), wav24()),
                 expected);
    }

    void results_data()
    {
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<LoudnessMeasurement>("measurement");
        QTest::addColumn<ProcessingResult>("expected");
        const QString limitedWarning = QStringLiteral("Target -14.00 → could not reach target without exceeding the "
                                                      "true peak ceiling. Normalized to the highest safe level.");
        auto result = [](std::optional<double> original, std::optional<double> final, std::optional<double> gain,
                         std::optional<double> peak, ProcessingOutcome outcome, std::optional<QString> warning,
                         std::optional<double> sourcePeak = std::nullopt, std::optional<double> range = std::nullopt) {
            ProcessingResult expected{QStringLiteral("take one.wav"),
                                      QStringLiteral("out.wav"),
                                      original,
                                      final,
                                      gain,
                                      peak,
                                      outcome,
                                      warning};
            expected.sourceTruePeak = sourcePeak;
            expected.loudnessRange = range;
            return expected;
        };
        QTest::newRow("reaches the target")
            << true << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4}
            << result(-20.0, -14.0, 6.0, -1.0, ProcessingOutcome::success, std::nullopt, -7.0, 6.0);
        QTest::newRow("peak limited") << true << LoudnessMeasurement{-20, -3, 6, -30.5, 0.4}
                                      << result(-20.0, -18.0, 2.0, -1.0, ProcessingOutcome::peakLimited, limitedWarning,
                                                -3.0, 6.0);
        QTest::newRow("within the tolerance") << true << LoudnessMeasurement{-20, -6.96, 6, -30.5, 0.4}
                                              << result(-20.0, -20.0 + (-1.0 + 6.96), -1.0 + 6.96, -1.0,
                                                        ProcessingOutcome::success, std::nullopt, -6.96, 6.0);
        QTest::newRow("silence has no numbers but the gain")
            << true << LoudnessMeasurement{-inf, -inf, 0, -70, inf}
            << result(std::nullopt, std::nullopt, 0.0, std::nullopt, ProcessingOutcome::success, std::nullopt,
                      std::nullopt, 0.0);
        QTest::newRow("conversion reports no numbers")
            << false << LoudnessMeasurement{-20, -3, 6, -30.5, 0.4}
            << result(std::nullopt, std::nullopt, std::nullopt, std::nullopt, ProcessingOutcome::success, std::nullopt);
    }
    void results()
    {
        QFETCH(bool, normalize);
        QFETCH(LoudnessMeasurement, measurement);
        QFETCH(ProcessingResult, expected);
        m_item.measurement = measurement;
        m_settings.normalizeLoudness = normalize;
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(result.value(), expected);
        QFile output(destination);
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(output.readAll(), QByteArray("rendered"));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void unmeasuredItemIsMeasuredFirst()
    {
        m_item.measurement.reset();
        m_settings.customTargetLUFS = -16.5;
        m_settings.truePeakCeiling = -2;
        const auto result = service().process(m_item, QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out.wav"))),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(m_analyzer->calls, 1);
        QCOMPARE(m_analyzer->lastURL, m_item.sourceURL);
        QCOMPARE(m_analyzer->lastTarget, -16.5);
        QCOMPARE(m_analyzer->lastTruePeak, -2.0);
        // -20 LUFS with a -3 dBTP peak under a -2 ceiling: only 1 dB of gain is safe.
        QCOMPARE(m_runner->calls().first().at(6), QStringLiteral("volume=1.00dB"));
        QCOMPARE(result.value().outcome, ProcessingOutcome::peakLimited);
    }

    void analysisFailureInsideTheJob_data()
    {
        QTest::addColumn<AnalysisFailure>("failure");
        QTest::addColumn<QString>("description");
        QTest::newRow("unreadable") << AnalysisFailure(
                                           LoudnessAnalysisError::unreadable(QStringLiteral("bad \"data\"\n")))
                                    << QStringLiteral("unreadable(\"bad \\\"data\\\"\\n\")");
        QTest::newRow("missing ffmpeg") << AnalysisFailure(FFmpegError::binaryNotFound())
                                        << QStringLiteral("binaryNotFound");
        QTest::newRow("ffmpeg not startable")
            << AnalysisFailure(FFmpegError::launchFailed(QStringLiteral("No such file")))
            << QStringLiteral("launchFailed(\"No such file\")");
    }
    void analysisFailureInsideTheJob()
    {
        QFETCH(AnalysisFailure, failure);
        QFETCH(QString, description);
        m_item.measurement.reset();
        m_analyzer = std::make_shared<FakeAnalyzer>(failure);
        const QString folder = m_dir->filePath(QStringLiteral("new"));
        const auto result = service().process(m_item, QUrl::fromLocalFile(folder + QStringLiteral("/out.wav")), wav24(),
                                              m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), ProcessingFailure(ProcessingError::analysisFailed(description)));
        QVERIFY(m_runner->calls().isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A crashed engine and a cancelled measurement are not a damaged file.
    void engineFailuresInsideTheJob_data()
    {
        QTest::addColumn<AnalysisFailure>("failure");
        QTest::addColumn<ProcessingError>("expected");
        QTest::newRow("engine stopped") << AnalysisFailure(LoudnessAnalysisError::engineStopped())
                                        << ProcessingError::engineStopped();
        QTest::newRow("cancelled") << AnalysisFailure(LoudnessAnalysisError::cancelled())
                                   << ProcessingError::cancelled();
    }
    void engineFailuresInsideTheJob()
    {
        QFETCH(AnalysisFailure, failure);
        QFETCH(ProcessingError, expected);
        m_item.measurement.reset();
        m_analyzer = std::make_shared<FakeAnalyzer>(failure);
        const auto result = service().process(m_item, QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out.wav"))),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), ProcessingFailure(expected));
        QVERIFY(m_runner->calls().isEmpty());
    }

    // Each row: how the token gets set, and whether the render is expected to start.
    void cancellation_data()
    {
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("renderStarts");
        QTest::newRow("before planning") << true << true << QStringLiteral("before") << 0 << false;
        QTest::newRow("during the analysis") << true << false << QStringLiteral("analysis") << 0 << false;
        QTest::newRow("before a conversion") << false << true << QStringLiteral("before") << 15 << true;
        QTest::newRow("render ends 0 after the cancel") << true << true << QStringLiteral("render") << 0 << true;
        QTest::newRow("render terminated") << true << true << QStringLiteral("render") << 255 << true;
    }
    void cancellation()
    {
        QFETCH(bool, normalize);
        QFETCH(bool, measured);
        QFETCH(QString, when);
        QFETCH(int, exitCode);
        QFETCH(bool, renderStarts);
        m_settings.normalizeLoudness = normalize;
        if (!measured) {
            m_item.measurement.reset();
        }
        auto token = makeCancellationToken();
        if (when == QLatin1String("before")) {
            token->cancel();
        }
        m_analyzer->cancelDuringAnalysis = when == QLatin1String("analysis");
        m_runner = std::make_shared<FakeRunner>(exited(exitCode));
        const bool cancelInRender = when == QLatin1String("render");
        m_runner->onRun = [cancelInRender](const QStringList& arguments, const CancellationTokenPtr& cancellation) {
            FakeRunner::writeOutput(arguments);
            if (cancelInRender) {
                cancellation->cancel();
            }
        };
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result = service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, token);
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), ProcessingFailure(ProcessingError::cancelled()));
        QCOMPARE(m_runner->calls().size(), renderStarts ? 1 : 0);
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void renderFailures_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("runnerError");
        QTest::addColumn<ProcessingFailure>("expected");
        QTest::newRow("non-zero status") << 1 << false
                                         << ProcessingFailure(ProcessingError::ffmpegFailed(
                                                1, QStringLiteral("Conversion failed!\n")));
        QTest::newRow("killed by a signal")
            << 9 << false
            << ProcessingFailure(ProcessingError::ffmpegFailed(9, QStringLiteral("Conversion failed!\n")));
        QTest::newRow("ffmpeg cannot start")
            << 0 << true << ProcessingFailure(FFmpegError::launchFailed(QStringLiteral("denied")));
    }
    void renderFailures()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, runnerError);
        QFETCH(ProcessingFailure, expected);
        if (runnerError) {
            m_runner = std::make_shared<FakeRunner>(FFmpegError::launchFailed(QStringLiteral("denied")));
        } else {
            m_runner = std::make_shared<FakeRunner>(exited(exitCode, QStringLiteral("Conversion failed!\n")));
            m_runner->onRun = [](const QStringList& arguments, const CancellationTokenPtr&) {
                FakeRunner::writeOutput(arguments);
            };
        }
        const QString folder = m_dir->filePath(QStringLiteral("made"));
        const QString destination = folder + QStringLiteral("/out.wav");
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), expected);
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(svpartFiles(folder).isEmpty());
    }

    void fileAtTheDestinationIsKept_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("placedName");
        QTest::newRow("a file saved meanwhile") << QStringLiteral("file") << QStringLiteral("out 2.wav");
        QTest::newRow("the next number taken too") << QStringLiteral("two files") << QStringLiteral("out 3.wav");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("out 2.wav");
        QTest::newRow("a dangling link") << QStringLiteral("link") << QStringLiteral("out 2.wav");
    }
    void fileAtTheDestinationIsKept()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, placedName);
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        // The obstacle appears while ffmpeg renders, after the run chose the name.
        m_runner->onRun = [&](const QStringList& arguments, const CancellationTokenPtr&) {
            FakeRunner::writeOutput(arguments);
            if (obstacle == QLatin1String("folder")) {
                QDir().mkpath(destination + QStringLiteral("/inside"));
            } else if (obstacle == QLatin1String("link")) {
                QFile::link(m_dir->filePath(QStringLiteral("nowhere")), destination);
            } else {
                for (const QString& name : {QStringLiteral("out.wav"), QStringLiteral("out 2.wav")}) {
                    QFile file(m_dir->filePath(name));
                    if (file.open(QIODevice::WriteOnly)) {
                        file.write("the user's own take");
                    }
                    if (obstacle == QLatin1String("file")) {
                        break;
                    }
                }
            }
        };
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(result.value().outputFileName, placedName);
        QFile placed(m_dir->filePath(placedName));
        QVERIFY(placed.open(QIODevice::ReadOnly));
        QCOMPARE(placed.readAll(), QByteArray("rendered"));
        if (obstacle == QLatin1String("folder")) {
            QVERIFY(QFileInfo(destination + QStringLiteral("/inside")).isDir());
        } else if (obstacle == QLatin1String("link")) {
            QVERIFY(QFileInfo(destination).isSymLink());
        } else {
            QFile kept(destination);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("the user's own take"));
        }
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void placementNeverReplaces_data()
    {
        QTest::addColumn<OutputPlacement::Method>("method");
        QTest::addColumn<bool>("taken");
        QTest::newRow("no-replace rename, free") << OutputPlacement::Method::automatic << false;
        QTest::newRow("no-replace rename, taken") << OutputPlacement::Method::automatic << true;
        QTest::newRow("hard link, free") << OutputPlacement::Method::hardLink << false;
        QTest::newRow("hard link, taken") << OutputPlacement::Method::hardLink << true;
        QTest::newRow("exclusive claim, free") << OutputPlacement::Method::exclusiveClaim << false;
        QTest::newRow("exclusive claim, taken") << OutputPlacement::Method::exclusiveClaim << true;
    }
    void placementNeverReplaces()
    {
        QFETCH(OutputPlacement::Method, method);
        QFETCH(bool, taken);
        const QString from = m_dir->filePath(QStringLiteral(".svpart-x"));
        const QString to = m_dir->filePath(QStringLiteral("to.wav"));
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(from, "new"));
        if (taken) {
            QVERIFY(write(to, "old"));
        }
        QCOMPARE(OutputPlacement::moveWithoutReplacing(from, to, method), taken ? EEXIST : 0);
        QFile target(to);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), taken ? QByteArray("old") : QByteArray("new"));
        QCOMPARE(QFileInfo::exists(from), taken);
    }

    void numberingAndFitting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("next");
        QTest::newRow("plain") << QStringLiteral("take.wav") << QStringLiteral("take 2.wav");
        QTest::newRow("numbered") << QStringLiteral("take 2.wav") << QStringLiteral("take 3.wav");
        QTest::newRow("a 1 is part of the name") << QStringLiteral("take 1.wav") << QStringLiteral("take 1 2.wav");
        QTest::newRow("no extension") << QStringLiteral("take 9") << QStringLiteral("take 10");
    }
    void numberingAndFitting()
    {
        QFETCH(QString, name);
        QFETCH(QString, next);
        QCOMPARE(OutputPlacement::nextNumberedName(name), next);
    }

    void longNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        // 210 bytes failed before: the temporary name adds 45.
        QTest::newRow("211 bytes") << QString(207, u'a') + QStringLiteral(".wav") << true;
        QTest::newRow("255 bytes") << QString(251, u'a') + QStringLiteral(".wav") << true;
        QTest::newRow("255 bytes of Cyrillic") << QString(125, u'д') + QStringLiteral("a.wav") << true;
        QTest::newRow("256 bytes") << QString(252, u'a') + QStringLiteral(".wav") << false;
    }
    void longNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        const QString destination = m_dir->filePath(name);
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        if (!fits) {
            QVERIFY(!result.isOk());
            QCOMPARE(result.error(), ProcessingFailure(ProcessingError::nameTooLong(name)));
            QVERIFY(m_runner->calls().isEmpty());
            return;
        }
        QVERIFY(result.isOk());
        QCOMPARE(result.value().outputFileName, name);
        const QString part = QFileInfo(m_runner->calls().first().last()).fileName();
        QVERIFY(OutputPlacement::encodedLength(part) <= 255);
        QVERIFY(part.endsWith(QStringLiteral(".wav")));
        QVERIFY(QFileInfo::exists(destination));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void outputKeepsTheSourcesPrivacy_data()
    {
        QTest::addColumn<int>("sourceMode");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("outputMode");
        QTest::newRow("private source") << 0600 << 022 << 0600;
        QTest::newRow("group-readable source") << 0640 << 022 << 0640;
        QTest::newRow("public source") << 0644 << 022 << 0644;
        QTest::newRow("umask limits it") << 0666 << 027 << 0640;
        QTest::newRow("execute bits dropped") << 0755 << 022 << 0644;
    }
    void outputKeepsTheSourcesPrivacy()
    {
        QFETCH(int, sourceMode);
        QFETCH(int, mask);
        QFETCH(int, outputMode);
        QVERIFY(::chmod(QFile::encodeName(m_source).constData(), mode_t(sourceMode)) == 0);
        const mode_t previous = ::umask(mode_t(mask));
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        ::umask(previous);
        QVERIFY(result.isOk());
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(destination).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 07777), outputMode);
    }

    void brokenOutputIsNotDone_data()
    {
        QTest::addColumn<double>("writtenSeconds");
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole render") << 1.0 << QString() << true;
        QTest::newRow("ffmpeg says the disk is full, exit 0")
            << 1.0 << QStringLiteral("[wav @ 0x1] Error writing trailer of out.wav: No space left on device\n")
            << false;
        QTest::newRow("trailer failed for another reason")
            << 1.0 << QStringLiteral("Error writing trailer of out.wav: Input/output error\n") << false;
        QTest::newRow("shorter than the source") << 0.5 << QString() << false;
    }
    void brokenOutputIsNotDone()
    {
        QFETCH(double, writtenSeconds);
        QFETCH(QString, stderrText);
        QFETCH(bool, ok);
        QFile::remove(m_source);
        QVERIFY(AudioFixtures::makeTone(m_source, 1, -20));
        m_runner = std::make_shared<FakeRunner>(exited(0, stderrText));
        m_runner->onRun = [writtenSeconds](const QStringList& arguments, const CancellationTokenPtr&) {
            AudioFixtures::makeTone(arguments.last(), writtenSeconds, -20, 48000,
                                    {QStringLiteral("-f"), QStringLiteral("wav")});
        };
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QCOMPARE(result.isOk(), ok);
        QCOMPARE(QFileInfo::exists(destination), ok);
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
        if (!ok) {
            const auto& error = std::get<ProcessingError>(result.error());
            QCOMPARE(error.kind, ProcessingError::Kind::writeFailed);
            if (!stderrText.contains(QLatin1String("Input/output"))) {
                QVERIFY2(error.text.contains(qt_error_string(ENOSPC)), qPrintable(error.text));
            }
        }
    }

    void sourceProblemsHaveTheirOwnErrors_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<ProcessingError::Kind>("kind");
        QTest::addColumn<int>("renders");
        QTest::newRow("deleted before the job") << QStringLiteral("gone") << ProcessingError::Kind::sourceMissing << 0;
        QTest::newRow("deleted during the render")
            << QStringLiteral("vanishes") << ProcessingError::Kind::sourceMissing << 1;
        QTest::newRow("not readable") << QStringLiteral("locked") << ProcessingError::Kind::sourceUnreadable << 0;
        QTest::newRow("ffmpeg killed") << QStringLiteral("killed") << ProcessingError::Kind::engineStopped << 1;
    }
    void sourceProblemsHaveTheirOwnErrors()
    {
        QFETCH(QString, problem);
        QFETCH(ProcessingError::Kind, kind);
        QFETCH(int, renders);
        if (problem == QLatin1String("gone")) {
            QVERIFY(QFile::remove(m_source));
        } else if (problem == QLatin1String("locked")) {
            if (::geteuid() == 0) {
                QSKIP("root reads every file");
            }
            QVERIFY(QFile::setPermissions(m_source, QFileDevice::WriteOwner));
        } else if (problem == QLatin1String("vanishes")) {
            m_runner = std::make_shared<FakeRunner>(exited(1, QStringLiteral("take one.wav: No such file")));
            m_runner->onRun = [this](const QStringList&, const CancellationTokenPtr&) { QFile::remove(m_source); };
        } else {
            FFmpegResult killed = exited(9, QStringLiteral("partial"));
            killed.endedBySignal = true;
            m_runner = std::make_shared<FakeRunner>(killed);
            m_runner->onRun = [](const QStringList& arguments, const CancellationTokenPtr&) {
                FakeRunner::writeOutput(arguments);
            };
        }
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(std::get<ProcessingError>(result.error()).kind, kind);
        QCOMPARE(m_runner->calls().size(), renders);
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void changedSourceIsMeasuredAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("analyses");
        QTest::newRow("unchanged") << QString() << 0;
        QTest::newRow("replaced by a longer file") << QStringLiteral("size") << 1;
        QTest::newRow("rewritten in place") << QStringLiteral("time") << 1;
    }
    void changedSourceIsMeasuredAgain()
    {
        QFETCH(QString, change);
        QFETCH(int, analyses);
        m_item.measuredStamp = SourceStamp::of(m_source);
        QVERIFY(m_item.measuredStamp);
        if (change == QLatin1String("size")) {
            QFile source(m_source);
            QVERIFY(source.open(QIODevice::Append));
            source.write(" and twelve decibels louder");
        } else if (change == QLatin1String("time")) {
            QFile source(m_source);
            QVERIFY(source.open(QIODevice::ReadWrite));
            QVERIFY(source.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const auto result = service().process(m_item, QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out.wav"))),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(m_analyzer->calls, analyses);
        // The premeasured -7 dBTP allows 6 dB; the new measurement's -3 dBTP only 2 dB.
        QCOMPARE(m_runner->calls().first().at(6),
                 analyses ? QStringLiteral("volume=2.00dB") : QStringLiteral("volume=6.00dB"));
    }

    void zeroExitWithoutOutputKeepsTheOldFile()
    {
        m_runner = std::make_shared<FakeRunner>(exited(0));
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(std::get<ProcessingError>(result.error()).kind, ProcessingError::Kind::writeFailed);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older"));
    }

    void sameFileIsRefused_data()
    {
        QTest::addColumn<QString>("relativeDestination");
        QTest::addColumn<bool>("viaLinkedFolder");
        QTest::newRow("through ./") << QStringLiteral("./take one.wav") << false;
        QTest::newRow("through a missing folder and ..") << QStringLiteral("never/made/../../take one.wav") << false;
        QTest::newRow("through a linked folder") << QStringLiteral("link/take one.wav") << true;
    }
    void sameFileIsRefused()
    {
        QFETCH(QString, relativeDestination);
        QFETCH(bool, viaLinkedFolder);
        if (viaLinkedFolder) {
            QVERIFY(QFile::link(m_dir->path(), m_dir->filePath(QStringLiteral("link"))));
        }
        const QUrl destination = QUrl::fromLocalFile(m_dir->path() + QLatin1Char('/') + relativeDestination);
        for (bool normalize : {true, false}) {
            m_settings.normalizeLoudness = normalize;
            const auto result = service().process(m_item, destination, wav24(), m_settings, makeCancellationToken());
            QVERIFY(!result.isOk());
            QCOMPARE(result.error(), ProcessingFailure(ProcessingError::destinationEqualsSource()));
        }
        QVERIFY(m_runner->calls().isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("never"))));
        QFile source(m_source);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.readAll(), QByteArray("not audio, the fakes never read it"));
    }

    void writeFailures_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("folder under a regular file") << QStringLiteral("folder");
    }
    void writeFailures()
    {
        QFETCH(QString, obstacle);
        QString destination;
        if (obstacle == QLatin1String("folder")) {
            // A regular file in the way stops mkdir even for root.
            destination = m_source + QStringLiteral("/sub/out.wav");
        }
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        const auto& error = std::get<ProcessingError>(result.error());
        QCOMPARE(error.kind, ProcessingError::Kind::writeFailed);
        QVERIFY(!error.text.isEmpty());
        QCOMPARE(m_runner->calls().size(), obstacle == QLatin1String("folder") ? 0 : 1);
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
        if (obstacle == QLatin1String("folder")) {
            QCOMPARE(error.text, qt_error_string(ENOTDIR));
        }
    }

private:
    LoudnessProcessingService service() const { return LoudnessProcessingService(m_runner, m_analyzer); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_source;
    AudioFileItem m_item;
    ProcessingSettings m_settings;
    std::shared_ptr<FakeRunner> m_runner;
    std::shared_ptr<FakeAnalyzer> m_analyzer;
};

QTEST_GUILESS_MAIN(TestLoudnessProcessing)
#include "tst_loudnessprocessing.moc"
