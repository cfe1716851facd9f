#include "AudioFixtures.h"
#include "FakeAnalyzer.h"
#include "FakeRenderer.h"

#include "controller/ErrorTranslator.h"
#include "files/HostProcess.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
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

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<JobError::Kind>)
Q_DECLARE_METATYPE(JobError)
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace Qt::StringLiterals;

namespace {

// Minus infinity is how a measurement reports a silent source; the silent rows below use it.
constexpr double inf = std::numeric_limits<double>::infinity();

using Stretches = QList<std::pair<double, double>>;

OutputEncoding wav24()
{
    return {QStringLiteral("wav"), EngineContainer::wav, 24};
}

QStringList svpartFiles(const QString& folder)
{
    // The names start with a dot, so without the Hidden filter the list would be empty and the
    // checks for leftovers would pass without looking. System adds entries such as broken links.
    return QDir(folder).entryList({QStringLiteral(".svpart-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Named by the host and process that render it, so a later run can tell it from a live one's.
const QRegularExpression partName(QStringLiteral(R"(^\.svpart-)") +
                                  QRegularExpression::escape(HostProcess::ownerTag()) +
                                  QStringLiteral(R"(-[0-9A-F]{12}-out\.wav$)"));

} // namespace

class TestLoudnessProcessing : public QObject {
    Q_OBJECT

private slots:
    // Keeps the standard locations used during the run apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_source = m_dir->filePath(QStringLiteral("take one.wav"));
        QFile source(m_source);
        QVERIFY(source.open(QIODevice::WriteOnly));
        // The text has no sample rate or length to read, which the row about a preserved rate
        // relies on. Tests that compare lengths put a real tone in its place.
        source.write("not audio, the fakes never read it");
        m_item =
            AudioFileItem::make(QUrl::fromLocalFile(m_source), QStringLiteral("take one.wav"), SourceAudioFormat::wav);
        // With a measurement on the item the service skips its own analysis; tests that need one
        // reset this first.
        m_item.measurement = LoudnessMeasurement{-20, -7, 6, -30.5, 0.4};
        m_settings = ProcessingSettings();
        m_settings.customTargetLUFS = -14;
        // The last built-in preset takes its target from customTargetLUFS: the test of an
        // unmeasured item sets -16.5 there and sees it reach the analyser.
        m_settings.selectedPreset = LoudnessPreset::builtIn().last();
        m_settings.truePeakCeiling = -1;
        m_settings.sampleRateMode = SampleRateMode::rate44100;
        m_renderer = std::make_shared<FakeRenderer>();
        // A render that reports success but leaves no file counts as a write failure, so the
        // default fake has to write something.
        m_renderer->onRender = [](const RenderJob& job, const CancellationTokenPtr&) {
            FakeRenderer::writeOutput(job);
        };
        // The peak differs from the item's on purpose, -3 against -7 dBTP. The gain then tells
        // which measurement was used: 6 dB for the item's, 2 dB for this one.
        m_analyzer = std::make_shared<FakeAnalyzer>(LoudnessMeasurement{-20, -3, 6, -30.5, 0.4});
    }

    // A job that must measure its file asks once when the renderer can; one with a measurement, an album track
    // (its gain is the album's) and a video's audio (measured track by track) keep the two requests.
    void oneRequestWhereTheJobMeasures_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::addColumn<bool>("albumTrack");
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<int>("normalizeCalls");
        QTest::addColumn<int>("analyses");
        QTest::addColumn<int>("renders");
        QTest::newRow("not measured yet") << false << false << u"take one.wav"_s << 1 << 0 << 0;
        QTest::newRow("measured") << true << false << u"take one.wav"_s << 0 << 0 << 1;
        QTest::newRow("album track, not measured") << false << true << u"take one.wav"_s << 0 << 1 << 1;
        QTest::newRow("video's audio, not measured") << false << false << u"take one.mp4"_s << 0 << 1 << 1;
    }
    void oneRequestWhereTheJobMeasures()
    {
        QFETCH(bool, measured);
        QFETCH(bool, albumTrack);
        QFETCH(QString, sourceName);
        QFETCH(int, normalizeCalls);
        QFETCH(int, analyses);
        QFETCH(int, renders);
        const QString sourcePath = m_dir->filePath(sourceName);
        QVERIFY(QFile::exists(sourcePath) || QFile::copy(m_source, sourcePath));
        AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(sourcePath), sourceName, SourceAudioFormat::wav);
        if (measured) {
            item.measurement = m_item.measurement;
        }
        if (albumTrack) {
            item.albumGain = AlbumGain{u"Album"_s, -3, -17, -4, false};
        }
        m_settings.limitPeaks = true;
        EngineNormalized answer;
        answer.source.integrated = -20;
        answer.source.truePeak = -3;
        answer.source.sampleRate = 48000;
        answer.source.channels = 2;
        answer.plan = GainPlan::toTarget(-20, -3, -14, -1, 6);
        answer.rendered.gainDB = answer.plan.gain;
        answer.rendered.plannedLUFS = answer.plan.plannedLUFS;
        answer.rendered.output = EngineMeasurement{-14.1, -1.2};
        m_renderer->normalizeAnswer = answer;

        const LoudnessProcessingService verifying(m_renderer, m_analyzer, true);
        const auto result = verifying.process(item, QUrl::fromLocalFile(m_dir->filePath(u"out/out.wav"_s)), wav24(),
                                              m_settings, makeCancellationToken());
        QVERIFY2(result.isOk(), result.isOk() ? "" : qPrintable(result.error().detail));
        QCOMPARE(m_renderer->normalizeCalls().size(), normalizeCalls);
        QCOMPARE(m_analyzer->calls, analyses);
        QCOMPARE(m_renderer->calls().size(), renders);
        if (normalizeCalls == 0) {
            return;
        }
        // The request carries the plan's inputs; the answer's reading and plan make the result.
        const NormalizeJob& job = m_renderer->normalizeCalls().first();
        QCOMPARE(job.plan, (EnginePlanInputs{-14, -1, 6}));
        QVERIFY(job.verifies);
        QCOMPARE(job.renderSpec.gainDB, 0.0);
        const ProcessingResult& record = result.value();
        QVERIFY(record.sourceMeasurement);
        QCOMPARE(record.sourceMeasurement->measurement,
                 LoudnessAnalysisService::measurementFor(answer.source, m_settings.effectiveTargetLUFS()));
        QCOMPARE(record.originalLUFS, -20.0);
        QCOMPARE(record.appliedGain, answer.plan.gain);
        QCOMPARE(record.plannedTruePeak, -1.0);
        QCOMPARE(record.measuredLUFS, -14.1);
        QCOMPARE(record.outcome, ProcessingOutcome::success);
        QVERIFY(QFileInfo::exists(m_dir->filePath(u"out/out.wav"_s)));
    }

    // A failure to measure in the one request fails the job as the measurement would, and leaves nothing.
    void oneRequestFailure()
    {
        m_item.measurement = std::nullopt;
        m_renderer->normalizeAnswer = JobError::damagedSource(u"Invalid data found when processing input"_s);
        const auto result = service().process(m_item, QUrl::fromLocalFile(m_dir->filePath(u"new/folder/out.wav"_s)),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), JobError::damagedSource(u"Invalid data found when processing input"_s));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(u"new"_s)));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void renderJobs_data()
    {
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<LoudnessMeasurement>("measurement");
        QTest::addColumn<SampleRateMode>("rateMode");
        QTest::addColumn<double>("gain");
        QTest::addColumn<int>("rate");
        QTest::newRow("normalise, full gain")
            << true << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4} << SampleRateMode::rate44100 << 6.0 << 44100;
        QTest::newRow("normalise, limited gain")
            << true << LoudnessMeasurement{-20, -3, 6, -30.5, 0.4} << SampleRateMode::rate48000 << 2.0 << 48000;
        QTest::newRow("normalise, attenuation")
            << true << LoudnessMeasurement{-5.123, -0.5, 6, -15, 0.4} << SampleRateMode::rate48000 << -8.877 << 48000;
        QTest::newRow("silent source renders with no gain")
            << true << LoudnessMeasurement{-inf, -inf, 0, -70, inf} << SampleRateMode::rate44100 << 0.0 << 44100;
        QTest::newRow("conversion has no gain")
            << false << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4} << SampleRateMode::rate48000 << 0.0 << 48000;
        // The engine keeps the source's rate, moved to one the codec takes.
        QTest::newRow("preserved rate is the engine's to keep")
            << false << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4} << SampleRateMode::preserveOriginal << 0.0
            << LoudnessProcessingService::keptSampleRate;
    }
    void renderJobs()
    {
        QFETCH(bool, normalize);
        QFETCH(LoudnessMeasurement, measurement);
        QFETCH(SampleRateMode, rateMode);
        QFETCH(double, gain);
        QFETCH(int, rate);
        m_item.measurement = measurement;
        m_settings.normalizeLoudness = normalize;
        m_settings.sampleRateMode = rateMode;
        const QString outFolder = m_dir->filePath(QStringLiteral("out/sub"));
        const auto result = service().process(m_item, QUrl::fromLocalFile(outFolder + QStringLiteral("/out.wav")),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(m_analyzer->calls, 0);

        const QList<RenderJob> calls = m_renderer->calls();
        QCOMPARE(calls.size(), 1);
        const RenderJob& job = calls.first();
        QCOMPARE(job.sourcePath, m_source);
        QCOMPARE(job.renderSpec.container, EngineContainer::wav);
        QCOMPARE(job.renderSpec.bitDepth, 24);
        QCOMPARE(job.renderSpec.sampleRate, rate);
        QCOMPARE(job.renderSpec.gainDB + 100, gain + 100);
        QVERIFY(job.renderSpec.copyCover);
        const QFileInfo part(job.outputPath);
        QCOMPARE(part.absolutePath(), outFolder);
        QVERIFY2(partName.match(part.fileName()).hasMatch(), qPrintable(part.fileName()));
    }

    void results_data()
    {
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<LoudnessMeasurement>("measurement");
        QTest::addColumn<ProcessingResult>("expected");
        auto result = [](std::optional<double> original, std::optional<double> final, std::optional<double> gain,
                         std::optional<double> peak, ProcessingOutcome outcome, QList<JobWarning> warnings,
                         std::optional<double> sourcePeak = std::nullopt, std::optional<double> range = std::nullopt) {
            ProcessingResult expected{QStringLiteral("take one.wav"),
                                      QStringLiteral("out.wav"),
                                      original,
                                      final,
                                      gain,
                                      peak,
                                      outcome,
                                      warnings};
            expected.sourceTruePeak = sourcePeak;
            expected.loudnessRange = range;
            // Nothing measures the output here: the plan stands for it.
            expected.plannedLUFS = final;
            expected.plannedTruePeak = peak;
            return expected;
        };
        QTest::newRow("reaches the target")
            << true << LoudnessMeasurement{-20, -7, 6, -30.5, 0.4}
            << result(-20.0, -14.0, 6.0, -1.0, ProcessingOutcome::success, {}, -7.0, 6.0);
        QTest::newRow("peak limited") << true << LoudnessMeasurement{-20, -3, 6, -30.5, 0.4}
                                      << result(-20.0, -18.0, 2.0, -1.0, ProcessingOutcome::peakLimited,
                                                {JobWarning::peakLimited(-14)}, -3.0, 6.0);
        QTest::newRow("within the tolerance")
            << true << LoudnessMeasurement{-20, -6.96, 6, -30.5, 0.4}
            << result(-20.0, -20.0 + (-1.0 + 6.96), -1.0 + 6.96, -1.0, ProcessingOutcome::success, {}, -6.96, 6.0);
        QTest::newRow("silence has no numbers but the gain")
            << true << LoudnessMeasurement{-inf, -inf, 0, -70, inf}
            << result(std::nullopt, std::nullopt, 0.0, std::nullopt, ProcessingOutcome::unmeasurable,
                      {JobWarning::tooQuietToMeasure()}, std::nullopt, 0.0);
        QTest::newRow("conversion reports no numbers")
            << false << LoudnessMeasurement{-20, -3, 6, -30.5, 0.4}
            << result(std::nullopt, std::nullopt, std::nullopt, std::nullopt, ProcessingOutcome::success, {});
    }
    // A verified job asks the engine to verify against its plan, and takes its numbers and outcome from the
    // engine's measurement of what it wrote: the gain the renders ended at, what the limiter took, a lowering that
    // held the ceiling.
    void verifiedAnswerIsJudged_data()
    {
        QTest::addColumn<bool>("limit");
        QTest::addColumn<bool>("lossy");
        QTest::addColumn<EngineRendered>("answer");
        QTest::addColumn<ProcessingOutcome>("outcome");
        QTest::addColumn<bool>("warned");
        const auto answer = [](double gain, double planned, double took, double loudness, double peak) {
            EngineRendered rendered;
            rendered.gainDB = gain;
            rendered.plannedLUFS = planned;
            rendered.limiterReductionDB = took;
            EngineMeasurement output;
            output.integrated = loudness;
            output.truePeak = peak;
            rendered.output = output;
            return rendered;
        };
        // -20 LUFS, -3 dBTP to -14 LUFS under -1 dBTP: the limiter's share 4 dB of the 6 allowed.
        QTest::newRow("on target") << true << false << answer(6.0, -14, 4.2, -14.1, -1.0) << ProcessingOutcome::success
                                   << false;
        // 0.6 LU short with the allowance used up: held back by the limiter, not reached.
        QTest::newRow("raised, short by the allowance")
            << true << false << answer(7.8, -14, 4.2, -14.6, -1.0) << ProcessingOutcome::peakLimited << true;
        EngineRendered ranOut = answer(6.0 - 1.51, -14 - 1.51, 6.0, -15.4, -1.0);
        ranOut.firstLoweringDB = 1.51;
        QTest::newRow("the allowance ran out") << true << false << ranOut << ProcessingOutcome::peakLimited << true;
        EngineRendered lowered = answer(5.77, -14.23, 0.0, -14.25, -1.02);
        lowered.loweredToCeiling = true;
        // 0.25 LU under the target: within a lossy output's tolerance.
        QTest::newRow("lossy, lowered to hold the ceiling")
            << true << true << lowered << ProcessingOutcome::success << false;
        QTest::newRow("off: linear and limited by the ceiling")
            << false << false << answer(2.0, -18, 0.0, -18.0, -1.0) << ProcessingOutcome::peakLimited << true;
    }
    void verifiedAnswerIsJudged()
    {
        QFETCH(bool, limit);
        QFETCH(bool, lossy);
        QFETCH(EngineRendered, answer);
        QFETCH(ProcessingOutcome, outcome);
        QFETCH(bool, warned);
        m_item.measurement = LoudnessMeasurement{-20, -3, 6, -30.5, 0.4};
        m_settings.limitPeaks = limit;
        m_renderer = std::make_shared<FakeRenderer>(answer);
        m_renderer->onRender = [](const RenderJob& job, const CancellationTokenPtr&) {
            FakeRenderer::writeOutput(job);
        };
        const OutputEncoding encoding = lossy ? OutputEncoding{u"m4a"_s, EngineContainer::m4a, 0} : wav24();
        const LoudnessProcessingService service(m_renderer, m_analyzer, true);
        const auto result =
            service.process(m_item, QUrl::fromLocalFile(m_dir->filePath(u"out."_s + encoding.fileExtension)), encoding,
                            m_settings, makeCancellationToken());
        QVERIFY2(result.isOk(), "the job failed");
        const QList<RenderJob> calls = m_renderer->calls();
        QCOMPARE(calls.size(), 1);
        const RenderJob& job = calls.first();
        QCOMPARE(job.renderSpec.gainDB, limit ? 6.0 : 2.0);
        QCOMPARE(job.renderSpec.limiterCeilingDBTP, limit ? std::optional(-1.0) : std::nullopt);
        QCOMPARE(job.renderSpec.limiterAllowanceDB, limit ? 6.0 : 0.0);
        // The source's peak goes along, for the engine's meter to skip what cannot reach the output's.
        QCOMPARE(job.verify,
                 std::optional(EngineVerifySpec{limit ? -14.0 : -18.0, limit ? 4.0 : 0.0, -1.0, false, -3.0}));
        const ProcessingResult& record = result.value();
        QCOMPARE(record.outcome, outcome);
        QVERIFY(qAbs(*record.appliedGain - answer.gainDB) < 1e-9);
        QCOMPARE(record.limiterReduction,
                 answer.limiterReductionDB >= 0.05 ? std::optional(answer.limiterReductionDB) : std::nullopt);
        QCOMPARE(record.measuredLUFS, std::optional(answer.output->integrated));
        QCOMPARE(record.measuredTruePeak, std::optional(answer.output->truePeak));
        QCOMPARE(record.finalLUFS, record.measuredLUFS);
        QCOMPARE(!record.warnings.isEmpty(), warned);
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    // The item's own measurement drives the plan, and the written file is read back to show that
    // the renderer's bytes reached the destination.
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
        // The partial file was moved, not copied, so none may remain.
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    // What the container could not keep is said in the item's message, under any shortfall.
    void noticesOfWhatWasNotKept_data()
    {
        QTest::addColumn<bool>("coverDropped");
        QTest::addColumn<bool>("downmixed");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QList<JobWarning>>("warnings");
        QTest::newRow("all kept") << false << false << false << QList<JobWarning>();
        QTest::newRow("cover") << true << false << false << QList<JobWarning>{JobWarning::coverNotKept()};
        QTest::newRow("channels") << false << true << false << QList<JobWarning>{JobWarning::downmixedToStereo()};
        QTest::newRow("both, under the limit's warning")
            << true << true << true
            << QList<JobWarning>{JobWarning::peakLimited(-14), JobWarning::coverNotKept(),
                                 JobWarning::downmixedToStereo()};
    }
    void noticesOfWhatWasNotKept()
    {
        QFETCH(bool, coverDropped);
        QFETCH(bool, downmixed);
        QFETCH(bool, limited);
        QFETCH(QList<JobWarning>, warnings);
        EngineRendered rendered;
        rendered.coverDropped = coverDropped;
        rendered.downmixed = downmixed;
        m_renderer = std::make_shared<FakeRenderer>(rendered);
        m_renderer->onRender = [](const RenderJob& job, const CancellationTokenPtr&) {
            FakeRenderer::writeOutput(job);
        };
        m_item.measurement = LoudnessMeasurement{-20, limited ? -3.0 : -7.0, 6, -30.5, 0.4};
        const auto result = service().process(m_item, QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out.wav"))),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(result.value().warnings, warnings);
        QCOMPARE(result.value().outcome, limited ? ProcessingOutcome::peakLimited : ProcessingOutcome::success);
    }

    // Without a measurement the service analyses the source itself, using the job's target, and
    // plans with the answer. The target alone would ask for 3.5 dB.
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
        // The analyser must receive the custom target, not a default one.
        QCOMPARE(m_analyzer->lastTarget, -16.5);
        // -20 LUFS with a -3 dBTP peak under a -2 ceiling: only 1 dB of gain is safe.
        QCOMPARE(m_renderer->calls().first().renderSpec.gainDB, 1.0);
        QCOMPARE(result.value().outcome, ProcessingOutcome::peakLimited);
    }

    // Each pass over a file (measuring the source, rendering, decoding a lossy output to verify it) takes a share
    // by its cost: a measurement 1, a 24-bit WAV render 0.5 (its samples metered as they are written), an MP3
    // render 6.
    void progressCoversEveryPass_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<bool>("verifiesLossy");
        QTest::addColumn<bool>("oneRequest");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("measure, render metered as it is written")
            << false << true << false << false << QList<double>{0.5 / 1.5, 1.0 / 1.5, 1.125 / 1.5, 1.0};
        QTest::newRow("measured and rendered in one request")
            << false << true << false << true << QList<double>{0.5 / 1.5, 1.0 / 1.5, 1.125 / 1.5, 1.0};
        QTest::newRow("premeasured: the render alone") << true << true << false << false << QList<double>{0.25, 1.0};
        QTest::newRow("lossy: render, verify")
            << true << true << true << false << QList<double>{1.5 / 7, 6.0 / 7, 6.5 / 7, 1.0};
        QTest::newRow("conversion: the render alone") << true << false << false << false << QList<double>{0.25, 1.0};
    }
    void progressCoversEveryPass()
    {
        QFETCH(bool, measured);
        QFETCH(bool, normalize);
        QFETCH(bool, verifiesLossy);
        QFETCH(bool, oneRequest);
        QFETCH(QList<double>, expected);
        if (!measured) {
            m_item.measurement.reset();
        }
        m_settings.normalizeLoudness = normalize;
        // A total of -1 is an unknown length: nothing to report.
        m_renderer->progressCounts = {{250, 1000}, {600, -1}, {1000, 1000}};
        if (verifiesLossy) {
            m_renderer->progressCounts.append(
                {{500, 1000, EngineProgress::Pass::verification}, {1000, 1000, EngineProgress::Pass::verification}});
        }
        m_analyzer->reportsProgress = true;
        if (oneRequest) {
            // The engine's measuring pass of the source comes first, in the same request.
            m_renderer->progressCounts.prepend({1000, 1000, EngineProgress::Pass::measurement});
            m_renderer->progressCounts.prepend({500, 1000, EngineProgress::Pass::measurement});
            EngineNormalized answer;
            answer.source = EngineMeasurement{-20, -7};
            answer.plan = GainPlan::toTarget(-20, -7, -14, -1);
            answer.rendered.output = EngineMeasurement{-14, -1.5};
            m_renderer->normalizeAnswer = answer;
        }
        QList<double> reported;
        const LoudnessProcessingService withVerifier(m_renderer, m_analyzer, true);
        const OutputEncoding encoding = verifiesLossy ? OutputEncoding{u"mp3"_s, EngineContainer::mp3, 0} : wav24();
        const auto result = withVerifier.process(
            m_item, QUrl::fromLocalFile(m_dir->filePath(u"out."_s + encoding.fileExtension)), encoding, m_settings,
            makeCancellationToken(), [&reported](double f) { reported.append(f); });
        QVERIFY(result.isOk());
        QCOMPARE(reported.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QVERIFY2(std::abs(reported.at(i) - expected.at(i)) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(i).arg(reported.at(i)).arg(expected.at(i))));
        }
    }

    void analysisFailureInsideTheJob_data()
    {
        QTest::addColumn<JobError>("failure");
        QTest::addColumn<JobError>("expected");
        // The analysis's error is the job's own.
        QTest::newRow("damaged") << JobError::damagedSource(u"bad"_s) << JobError::damagedSource(u"bad"_s);
        QTest::newRow("not permitted") << JobError::sourceUnreadable(u"Permission denied"_s)
                                       << JobError::sourceUnreadable(u"Permission denied"_s);
        QTest::newRow("no decoder") << JobError::unsupportedCodec(u"Decoder not found"_s)
                                    << JobError::unsupportedCodec(u"Decoder not found"_s);
        QTest::newRow("missing engine") << JobError::engineMissing() << JobError::engineMissing();
        QTest::newRow("engine not startable") << JobError::engineMissing(QStringLiteral("No such file"))
                                              << JobError::engineMissing(QStringLiteral("No such file"));
    }
    void analysisFailureInsideTheJob()
    {
        QFETCH(JobError, failure);
        QFETCH(JobError, expected);
        m_item.measurement.reset();
        m_analyzer = std::make_shared<FakeAnalyzer>(failure);
        const QString folder = m_dir->filePath(QStringLiteral("new"));
        const auto result = service().process(m_item, QUrl::fromLocalFile(folder + QStringLiteral("/out.wav")), wav24(),
                                              m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), JobError(expected));
        QVERIFY(m_renderer->calls().isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A crashed engine and a cancelled measurement are not a damaged file.
    void engineFailuresInsideTheJob_data()
    {
        QTest::addColumn<JobError>("failure");
        QTest::addColumn<JobError>("expected");
        QTest::newRow("engine stopped") << JobError::engineStopped() << JobError::engineStopped();
        QTest::newRow("cancelled") << JobError::cancelled() << JobError::cancelled();
    }
    void engineFailuresInsideTheJob()
    {
        QFETCH(JobError, failure);
        QFETCH(JobError, expected);
        m_item.measurement.reset();
        m_analyzer = std::make_shared<FakeAnalyzer>(failure);
        const auto result = service().process(m_item, QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out.wav"))),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), JobError(expected));
        QVERIFY(m_renderer->calls().isEmpty());
    }

    // Each row: how the token gets set, and whether the render is expected to start.
    void cancellation_data()
    {
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("renderStopped");
        QTest::addColumn<bool>("renderStarts");
        QTest::newRow("before planning") << true << true << QStringLiteral("before") << false << false;
        QTest::newRow("during the analysis") << true << false << QStringLiteral("analysis") << false << false;
        QTest::newRow("before a conversion") << false << true << QStringLiteral("before") << true << true;
        QTest::newRow("render finishes after the cancel") << true << true << QStringLiteral("render") << false << true;
        QTest::newRow("render stopped midway") << true << true << QStringLiteral("render") << true << true;
    }
    void cancellation()
    {
        QFETCH(bool, normalize);
        QFETCH(bool, measured);
        QFETCH(QString, when);
        QFETCH(bool, renderStopped);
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
        // A cancelled engine is killed and its partial file stays behind for the service to remove.
        m_renderer =
            renderStopped ? std::make_shared<FakeRenderer>(JobError::cancelled()) : std::make_shared<FakeRenderer>();
        const bool cancelInRender = when == QLatin1String("render");
        m_renderer->onRender = [cancelInRender](const RenderJob& job, const CancellationTokenPtr& cancellation) {
            FakeRenderer::writeOutput(job);
            if (cancelInRender) {
                cancellation->cancel();
            }
        };
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result = service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, token);
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), JobError::cancelled());
        QCOMPARE(m_renderer->calls().size(), renderStarts ? 1 : 0);
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    // The engine's failure reaches the job as it is; the partial file it leaves never does.
    void renderFailures_data()
    {
        QTest::addColumn<JobError>("failure");
        QTest::newRow("damaged source") << JobError(JobError::damagedSource(QStringLiteral("Decoding: Invalid data")));
        QTest::newRow("disk full") << JobError::diskFull(qt_error_string(ENOSPC));
        QTest::newRow("engine stopped") << JobError::engineStopped();
        QTest::newRow("engine cannot start") << JobError::engineMissing(QStringLiteral("denied"));
    }
    void renderFailures()
    {
        QFETCH(JobError, failure);
        m_renderer = std::make_shared<FakeRenderer>(failure);
        m_renderer->onRender = [](const RenderJob& job, const CancellationTokenPtr&) {
            FakeRenderer::writeOutput(job);
        };
        const QString folder = m_dir->filePath(QStringLiteral("made"));
        const QString destination = folder + QStringLiteral("/out.wav");
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error(), failure);
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(svpartFiles(folder).isEmpty());
    }

    // Every way the engine's render can fail lands on a job error the user has a message for; its text stays.
    void engineRenderFailures_data()
    {
        QTest::addColumn<EngineFailure>("failure");
        QTest::addColumn<JobError>("expected");
        const QString text = QStringLiteral("Writing /out/.svpart-x: No space left on device");
        auto file = [&text](const char* code) {
            return EngineFailure{EngineFailure::Kind::fileFailed, QString::fromLatin1(code), text};
        };
        QTest::newRow("disk full") << file("diskFull") << JobError::diskFull(text);
        QTest::newRow("read-only disk") << file("readOnlyDisk") << JobError::readOnlyDisk(text);
        QTest::newRow("permission") << file("permissionDenied") << JobError::permissionDenied(text);
        QTest::newRow("damaged source") << file("damagedSource") << JobError::damagedSource(text);
        QTest::newRow("unknown kind reads as damaged") << file("decodeFailed") << JobError::damagedSource(text);
        QTest::newRow("other write failure") << file("other") << JobError::writeFailed(text);
        QTest::newRow("source missing") << file("sourceMissing") << JobError::sourceMissing();
        QTest::newRow("cancelled inside") << file("cancelled") << JobError::cancelled();
        QTest::newRow("cancelled, engine killed")
            << EngineFailure{EngineFailure::Kind::cancelled, {}, {}} << JobError::cancelled();
        QTest::newRow("engine stopped") << EngineFailure{EngineFailure::Kind::engineStopped, {}, {}}
                                        << JobError::engineStopped();
        QTest::newRow("engine missing") << EngineFailure{EngineFailure::Kind::engineMissing, {}, {}}
                                        << JobError::engineMissing();
        QTest::newRow("engine not startable") << EngineFailure{EngineFailure::Kind::launchFailed, {}, u"denied"_s}
                                              << JobError::engineMissing(u"denied"_s);
    }
    void engineRenderFailures()
    {
        QFETCH(EngineFailure, failure);
        QFETCH(JobError, expected);
        QCOMPARE(EngineRenderService::failureFor(failure), expected);
    }

    void fileAtTheDestinationIsKept_data()
    {
        // A name is taken whatever sits there: a file, a folder or a link to nothing. The output
        // then gets the next free number.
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
        // The obstacle appears during the render, after the run chose the name.
        m_renderer->onRender = [&](const RenderJob& job, const CancellationTokenPtr&) {
            // The lambda refers to locals of this test, which is fine because the renderer calls
            // it during process(), while they still exist.
            FakeRenderer::writeOutput(job);
            if (obstacle == QLatin1String("folder")) {
                QDir().mkpath(destination + QStringLiteral("/inside"));
            } else if (obstacle == QLatin1String("link")) {
                // The link points at a name that does not exist. An existence check follows the
                // link and reports nothing there, so only a move that refuses to replace will
                // notice it.
                QFile::link(m_dir->filePath(QStringLiteral("nowhere")), destination);
            } else {
                for (const QString& name : {QStringLiteral("out.wav"), QStringLiteral("out 2.wav")}) {
                    QFile file(m_dir->filePath(name));
                    if (file.open(QIODevice::WriteOnly)) {
                        file.write("the user's own take");
                    }
                    if (obstacle == QLatin1String("file")) {
                        // One obstacle is enough in this case; without the break, out 2.wav would
                        // be taken as well, as in the row with two files.
                        break;
                    }
                }
            }
        };
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        // The result must give the name really used, not the one asked for.
        QCOMPARE(result.value().outputFileName, placedName);
        QFile placed(m_dir->filePath(placedName));
        QVERIFY(placed.open(QIODevice::ReadOnly));
        QCOMPARE(placed.readAll(), QByteArray("rendered"));
        if (obstacle == QLatin1String("folder")) {
            QVERIFY(QFileInfo(destination + QStringLiteral("/inside")).isDir());
        } else if (obstacle == QLatin1String("link")) {
            // Asks about the link itself, as exists() would be false for a dangling one even when
            // it was kept.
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
        // The method is passed in, so each of the three is tried on a free and on a taken name,
        // and all must behave alike.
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
            // The file closes when the lambda returns, so its bytes are on disk before the move
            // starts.
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(from, "new"));
        if (taken) {
            QVERIFY(write(to, "old"));
        }
        // The result is an error number: 0 after a move, EEXIST when the name was taken.
        QCOMPARE(OutputPlacement::moveWithoutReplacing(from, to, method), taken ? EEXIST : 0);
        QFile target(to);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), taken ? QByteArray("old") : QByteArray("new"));
        // A refused move leaves the new file where it was, so the caller can try another name.
        // After a success the old name is gone.
        QCOMPARE(QFileInfo::exists(from), taken);
    }

    void numberingAndFitting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("next");
        QTest::newRow("plain") << QStringLiteral("take.wav") << QStringLiteral("take 2.wav");
        // An existing number is counted on and not given a second one.
        QTest::newRow("numbered") << QStringLiteral("take 2.wav") << QStringLiteral("take 3.wav");
        // Numbering starts at 2, so a 1 cannot come from it and gets a number of its own.
        QTest::newRow("a 1 is part of the name") << QStringLiteral("take 1.wav") << QStringLiteral("take 1 2.wav");
        // The number is read as a value, so 9 becomes 10. A name without an extension works the
        // same way.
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
            QCOMPARE(result.error(), JobError::nameTooLong(name));
            QVERIFY(m_renderer->calls().isEmpty());
            return;
        }
        QVERIFY(result.isOk());
        QCOMPARE(result.value().outputFileName, name);
        const QString part = QFileInfo(m_renderer->calls().first().outputPath).fileName();
        QVERIFY(OutputPlacement::encodedLength(part) <= 255);
        QVERIFY(part.endsWith(QStringLiteral(".wav")));
        QVERIFY(QFileInfo::exists(destination));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void outputKeepsTheSourcesPrivacy_data()
    {
        // The expected mode is the source's read and write bits without those in the umask: 0666
        // without 027 is 0640, and 0755 loses its execute bits to become 0644.
        QTest::addColumn<int>("sourceMode");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("outputMode");
        // A new file would get 0644 under this umask, so 0600 shows that the source's mode was
        // applied.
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
        // The umask belongs to the whole process. It is put back right after the job, ahead of the
        // first check that could leave the test early.
        const mode_t previous = ::umask(mode_t(mask));
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        ::umask(previous);
        QVERIFY(result.isOk());
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(destination).constData(), &info) == 0);
        // Keeps the permission bits and drops the file type that st_mode also holds.
        QCOMPARE(int(info.st_mode & 07777), outputMode);
    }

    // A source the engine found cut short fails the job as damaged, saying where it ends, and leaves nothing.
    void sourceEndingEarlyIsNotDone_data()
    {
        QTest::addColumn<qint64>("sourceFrames");
        QTest::addColumn<Stretches>("undecodable");
        QTest::addColumn<QString>("text");
        QTest::newRow("lossless, 20 ms short")
            << qint64(47000) << Stretches() << u"The file ends at 0:00.98 of the 0:01.00 its header promises"_s;
        QTest::newRow("half of it") << qint64(24000) << Stretches()
                                    << u"The file ends at 0:00.5 of the 0:01.0 its header promises"_s;
        // Undecodable stretches count as read: the end is where decoding would have got to.
        QTest::newRow("with a stretch skipped") << qint64(24000) << Stretches{{0.25, 0.5}}
                                                << u"The file ends at 0:00.8 of the 0:01.0 its header promises"_s;
    }
    void sourceEndingEarlyIsNotDone()
    {
        QFETCH(qint64, sourceFrames);
        QFETCH(Stretches, undecodable);
        QFETCH(QString, text);
        EngineRendered rendered;
        rendered.sampleFrames = sourceFrames;
        rendered.sampleRate = 48000;
        rendered.sourceFrames = sourceFrames;
        rendered.expectedSourceFrames = 48000;
        rendered.sourceSampleRate = 48000;
        rendered.undecodable = undecodable;
        rendered.sourceEndedEarly = true;
        m_renderer = std::make_shared<FakeRenderer>(rendered);
        m_renderer->onRender = [](const RenderJob& job, const CancellationTokenPtr&) {
            FakeRenderer::writeOutput(job);
        };
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error().kind, JobError::Kind::damagedSource);
        QCOMPARE(ErrorTranslator::translate(result.error(), u"out.wav"_s).details, std::optional(text));
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void sourceProblemsHaveTheirOwnErrors_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<JobError::Kind>("kind");
        QTest::addColumn<int>("renders");
        QTest::newRow("deleted before the job") << QStringLiteral("gone") << JobError::Kind::sourceMissing << 0;
        QTest::newRow("deleted during the render") << QStringLiteral("vanishes") << JobError::Kind::sourceMissing << 1;
        QTest::newRow("not readable") << QStringLiteral("locked") << JobError::Kind::sourceUnreadable << 0;
        QTest::newRow("engine killed") << QStringLiteral("killed") << JobError::Kind::engineStopped << 1;
    }
    void sourceProblemsHaveTheirOwnErrors()
    {
        QFETCH(QString, problem);
        QFETCH(JobError::Kind, kind);
        QFETCH(int, renders);
        if (problem == QLatin1String("gone")) {
            QVERIFY(QFile::remove(m_source));
        } else if (problem == QLatin1String("locked")) {
            if (::geteuid() == 0) {
                QSKIP("root reads every file");
            }
            QVERIFY(QFile::setPermissions(m_source, QFileDevice::WriteOwner));
        } else if (problem == QLatin1String("vanishes")) {
            m_renderer =
                std::make_shared<FakeRenderer>(JobError::damagedSource(QStringLiteral("take one.wav: Invalid data")));
            m_renderer->onRender = [this](const RenderJob&, const CancellationTokenPtr&) { QFile::remove(m_source); };
        } else {
            m_renderer = std::make_shared<FakeRenderer>(JobError::engineStopped());
            m_renderer->onRender = [](const RenderJob& job, const CancellationTokenPtr&) {
                FakeRenderer::writeOutput(job);
            };
        }
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error().kind, kind);
        QCOMPARE(m_renderer->calls().size(), renders);
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
    }

    void changedSourceIsMeasuredAgain_data()
    {
        // The stamp taken with the measurement is compared with the file when the job starts; a
        // difference makes the measurement stale.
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
        // The stamp has to be taken before the file is changed, or it would describe the new state
        // and match.
        m_item.measuredStamp = SourceStamp::of(m_source);
        QVERIFY(m_item.measuredStamp);
        if (change == QLatin1String("size")) {
            QFile source(m_source);
            QVERIFY(source.open(QIODevice::Append));
            // Appending changes the size, so this row does not depend on how finely the file
            // system keeps times.
            source.write(" and twelve decibels louder");
        } else if (change == QLatin1String("time")) {
            QFile source(m_source);
            QVERIFY(source.open(QIODevice::ReadWrite));
            // The size stays the same and the time goes back by an hour, so a check for a newer
            // time alone would miss this change.
            QVERIFY(source.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const auto result = service().process(m_item, QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out.wav"))),
                                              wav24(), m_settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(m_analyzer->calls, analyses);
        // The premeasured -7 dBTP allows 6 dB; the new measurement's -3 dBTP only 2 dB.
        QCOMPARE(m_renderer->calls().first().renderSpec.gainDB, analyses ? 2.0 : 6.0);
    }

    void renderWithoutOutputKeepsTheOldFile()
    {
        m_renderer = std::make_shared<FakeRenderer>();
        const QString destination = m_dir->filePath(QStringLiteral("out.wav"));
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        const auto result =
            service().process(m_item, QUrl::fromLocalFile(destination), wav24(), m_settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error().kind, JobError::Kind::writeFailed);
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
            QCOMPARE(result.error(), JobError::destinationEqualsSource());
        }
        QVERIFY(m_renderer->calls().isEmpty());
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
        const auto& error = result.error();
        QCOMPARE(error.kind, JobError::Kind::writeFailed);
        QVERIFY(!error.detail.isEmpty());
        QCOMPARE(m_renderer->calls().size(), obstacle == QLatin1String("folder") ? 0 : 1);
        QVERIFY(svpartFiles(m_dir->path()).isEmpty());
        if (obstacle == QLatin1String("folder")) {
            QCOMPARE(error.detail, qt_error_string(ENOTDIR));
        }
    }

private:
    // Builds a new service from the present fakes, so a test has to replace m_renderer or
    // m_analyzer before the call. It passes no verifier, and the results then report the planned
    // values.
    LoudnessProcessingService service() const { return LoudnessProcessingService(m_renderer, m_analyzer); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_source;
    AudioFileItem m_item;
    ProcessingSettings m_settings;
    // Held by its own type and not by the interface, so that tests can set onRender and read the
    // recorded jobs. The same holds for the analyser.
    std::shared_ptr<FakeRenderer> m_renderer;
    std::shared_ptr<FakeAnalyzer> m_analyzer;
};

// Runs without a display, as the service and the fakes need only files and the event-free core.
QTEST_GUILESS_MAIN(TestLoudnessProcessing)
#include "tst_loudnessprocessing.moc"
