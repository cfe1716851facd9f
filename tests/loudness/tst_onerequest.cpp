// A job whose source is not measured yet asks the engine once: these tests hold that request to the two
// (measure, then render) it replaces, on real files and the real engine.

#include "AudioFixtures.h"
#include "TestLanguage.h"

#include "controller/ErrorTranslator.h"
#include "engine/EnginePool.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/LoudnessProcessingService.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The engine's renderer without its one request: the job measures, then renders, as it did before.
class TwoRequests : public AudioRendering {
public:
    explicit TwoRequests(AudioRenderingPtr inner)
        : m_inner(std::move(inner))
    {
    }
    Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                            const RenderProgressCallback& progress = {}) const override
    {
        return m_inner->render(job, cancellation, progress);
    }

private:
    AudioRenderingPtr m_inner;
};

// Readings rounded to 1e-9, the block energies by their count: the meter's worker may sum a block's energy in
// another order from one run to the next.
double roundedReading(double value)
{
    return std::isfinite(value) ? std::round(value * 1e9) / 1e9 : value;
}

ProcessingResult comparable(ProcessingResult result)
{
    const auto round = [](std::optional<double>& value) {
        if (value) {
            *value = roundedReading(*value);
        }
    };
    for (std::optional<double>* value :
         {&result.originalLUFS, &result.finalLUFS, &result.appliedGain, &result.truePeak, &result.sourceTruePeak,
          &result.loudnessRange, &result.measuredLUFS, &result.measuredTruePeak, &result.limiterReduction,
          &result.plannedLUFS, &result.plannedTruePeak, &result.sourceMomentaryMax, &result.sourceShortTermMax,
          &result.measuredMomentaryMax, &result.measuredShortTermMax}) {
        round(*value);
    }
    if (result.sourceMeasurement) {
        LoudnessMeasurement& heard = result.sourceMeasurement->measurement;
        for (double* value : {&heard.inputI, &heard.inputTP, &heard.inputLRA, &heard.inputThresh, &heard.targetOffset,
                              &heard.momentaryMax, &heard.shortTermMax}) {
            *value = roundedReading(*value);
        }
        heard.blockHistogram = QByteArray::number(heard.blockHistogram.size());
        heard.curve = QByteArray::number(heard.curve.size());
    }
    return result;
}

EngineMeasurement comparable(EngineMeasurement reading)
{
    for (double* value : {&reading.integrated, &reading.truePeak, &reading.loudnessRange, &reading.relativeThreshold,
                          &reading.momentaryMax, &reading.shortTermMax}) {
        *value = roundedReading(*value);
    }
    reading.blockHistogram = QByteArray::number(reading.blockHistogram.size());
    reading.curve = QByteArray::number(reading.curve.size());
    return reading;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOneRequest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(u"sources"_s));
        installTestLanguage(m_dir);
        EnginePool::Options options;
        options.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
        m_pool = std::make_shared<EnginePool>(options);
        const auto analysis = std::make_shared<LoudnessAnalysisService>(m_pool);
        const auto renderer = std::make_shared<EngineRenderService>(m_pool);
        m_one = std::make_shared<LoudnessProcessingService>(renderer, analysis, true);
        m_two = std::make_shared<LoudnessProcessingService>(std::make_shared<TwoRequests>(renderer), analysis, true);

        using AudioFixtures::makeFromLavfi;
        using AudioFixtures::makeTone;
        QVERIFY(makeTone(source(u"short.wav"_s), 1, -30));
        QVERIFY(makeTone(source(u"short.mp3"_s), 1.5, -24, 44100));
        QVERIFY(
            makeFromLavfi(source(u"short-stereo.flac"_s), u"anoisesrc=d=2:c=pink:r=44100:a=0.3"_s, {u"-ac"_s, u"2"_s}));
        // Peaks far over the ceiling at the target: the limiter acts, and a verified output is raised again.
        QVERIFY(
            makeFromLavfi(source(u"spiky.wav"_s),
                          u"aevalsrc=0.03*sin(2*PI*440*t)+if(lt(mod(t\\,0.25)\\,0.0005)\\,0.15\\,0):s=48000:d=2"_s));
        QVERIFY(makeFromLavfi(source(u"silent.wav"_s), u"anullsrc=r=48000:cl=mono:d=1"_s));
        // Longer than a source kept in memory; a low rate keeps the fixture small.
        QVERIFY(makeTone(source(u"long.wav"_s), 40, -26, 8000));
    }

    // The same outputs, results and report values by either road.
    void sameAsTwoRequests_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<OutputFormatMode>("mode");
        QTest::addColumn<bool>("dualMono");
        QTest::addColumn<bool>("measurable");
        using M = OutputFormatMode;
        QTest::newRow("short wav") << u"short.wav"_s << M::keepOriginal << false << true;
        QTest::newRow("short wav as dual mono") << u"short.wav"_s << M::keepOriginal << true << true;
        QTest::newRow("short mp3, verified by decoding") << u"short.mp3"_s << M::keepOriginal << false << true;
        QTest::newRow("short stereo flac to mp3") << u"short-stereo.flac"_s << M::mp3 << false << true;
        QTest::newRow("short and limited") << u"spiky.wav"_s << M::keepOriginal << false << true;
        QTest::newRow("silent") << u"silent.wav"_s << M::keepOriginal << false << false;
        QTest::newRow("long wav") << u"long.wav"_s << M::keepOriginal << false << true;
    }
    void sameAsTwoRequests()
    {
        QFETCH(QString, file);
        QFETCH(OutputFormatMode, mode);
        QFETCH(bool, dualMono);
        QFETCH(bool, measurable);
        ProcessingSettings settings;
        settings.selectedPreset = LoudnessPreset::builtIn().last();
        settings.customTargetLUFS = -16;
        settings.truePeakCeiling = -1;
        settings.dualMono = dualMono;
        settings.limitPeaks = true;
        settings.outputFormatMode = mode;
        const auto format = SourceAudioFormats::fromRawValue(QFileInfo(file).suffix());
        QVERIFY(format);
        const OutputEncoding encoding =
            OutputEncoding::resolve(*format, mode, OutputBitDepth::bit24, QFileInfo(file).suffix());
        const AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(file)), file, *format);
        const QString name = QFileInfo(file).completeBaseName() + u'.' + encoding.fileExtension;
        const QString oneOutput =
            m_dir.filePath(u"one/"_s + QString::fromLatin1(QTest::currentDataTag()) + u'/' + name);
        const QString twoOutput =
            m_dir.filePath(u"two/"_s + QString::fromLatin1(QTest::currentDataTag()) + u'/' + name);

        const auto one =
            m_one->process(item, QUrl::fromLocalFile(oneOutput), encoding, settings, makeCancellationToken());
        const auto two =
            m_two->process(item, QUrl::fromLocalFile(twoOutput), encoding, settings, makeCancellationToken());
        QVERIFY2(one.isOk(), one.isOk() ? "" : qPrintable(one.error().detail));
        QVERIFY2(two.isOk(), two.isOk() ? "" : qPrintable(two.error().detail));
        QCOMPARE(comparable(one.value()), comparable(two.value()));
        QCOMPARE(contents(oneOutput), contents(twoOutput));

        // The source's reading travels with the result, for the queue and the report.
        const ProcessingResult& record = one.value();
        QVERIFY(record.sourceMeasurement);
        const LoudnessMeasurement& heard = record.sourceMeasurement->measurement;
        QCOMPARE(record.sourceMeasurement->dualMono, dualMono);
        QCOMPARE(std::isfinite(heard.inputI), measurable);
        const auto before = AudioFixtures::measure(source(file));
        const auto after = AudioFixtures::measure(oneOutput);
        QVERIFY(before && after);
        if (!measurable) {
            QCOMPARE(record.outcome, ProcessingOutcome::unmeasurable);
            return;
        }
        // ffmpeg reads a mono file as one speaker.
        const double dualMonoGain = dualMono ? 3.01 : 0.0;
        QVERIFY2(std::abs(heard.inputI - dualMonoGain - before->integratedLUFS) <= 0.2,
                 qPrintable(u"%1 against %2"_s.arg(heard.inputI).arg(before->integratedLUFS)));
        QVERIFY2(std::abs(after->integratedLUFS + dualMonoGain - -16.0) <= 0.5,
                 qPrintable(u"the output measures %1"_s.arg(after->integratedLUFS)));
    }

    // A source that cannot be rendered fails as it did with two requests, in the same words.
    void failsAsTwoRequests_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("russian");
        QTest::newRow("text named .wav") << u"text.wav"_s << false;
        QTest::newRow("text named .wav, ru") << u"text.wav"_s << true;
        QTest::newRow("header saying 1 Hz") << u"one-hertz.wav"_s << false;
        QTest::newRow("cut short") << u"cut.wav"_s << false;
        QTest::newRow("cut short, ru") << u"cut.wav"_s << true;
        QTest::newRow("missing") << u"missing.wav"_s << false;
        QTest::newRow("missing, ru") << u"missing.wav"_s << true;
    }
    void failsAsTwoRequests()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, russian);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(fixture);
        if (fixture == u"text.wav"_s) {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("these are not the samples you are looking for\n");
        } else if (fixture != u"missing.wav"_s) {
            QVERIFY(AudioFixtures::makeTone(dir.filePath(u"tone.wav"_s), 4, -20, 48000, {u"-c:a"_s, u"pcm_s16le"_s}));
            QByteArray bytes = contents(dir.filePath(u"tone.wav"_s));
            QCOMPARE(bytes.mid(12, 4), QByteArray("fmt "));
            if (fixture == u"one-hertz.wav"_s) {
                const char oneHertz[4] = {1, 0, 0, 0};
                bytes.replace(24, 4, QByteArray(oneHertz, 4));
            } else {
                bytes.truncate(bytes.size() / 2);
            }
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        ProcessingSettings settings;
        const AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(path), fixture, SourceAudioFormat::wav);
        const OutputEncoding encoding = OutputEncoding::resolve(SourceAudioFormat::wav, OutputFormatMode::keepOriginal,
                                                                OutputBitDepth::bit24, u"wav"_s);
        const auto one = m_one->process(item, QUrl::fromLocalFile(dir.filePath(u"one/out.wav"_s)), encoding, settings,
                                        makeCancellationToken());
        const auto two = m_two->process(item, QUrl::fromLocalFile(dir.filePath(u"two/out.wav"_s)), encoding, settings,
                                        makeCancellationToken());
        QVERIFY(!one.isOk() && !two.isOk());
        QCOMPARE(one.error(), two.error());
        // Nothing is left behind, nor a folder made for the output where two requests made none.
        QCOMPARE(QFileInfo::exists(dir.filePath(u"one"_s)), QFileInfo::exists(dir.filePath(u"two"_s)));
        QVERIFY(QDir(dir.filePath(u"one"_s)).entryList(QDir::Files | QDir::Hidden).isEmpty());
        const AppLanguage language = russian ? AppLanguage::ru : AppLanguage::en;
        const auto shown = [&](const JobError& error) {
            return inLanguage(language, [&]() -> QString {
                const FriendlyError friendly = ErrorTranslator::translate(error, fixture);
                return friendly.message + u'\n' + friendly.details.value_or(QString());
            });
        };
        QCOMPARE(shown(one.error()), shown(two.error()));
        QVERIFY(!shown(one.error()).trimmed().isEmpty());
    }

    // A short source is decoded once and measured as a measure request measures it; a long one, or one whose
    // length its header does not give, is decoded again for the render instead of being kept in memory.
    void shortSourcesAreDecodedOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("decodes");
        QTest::newRow("1 s wav") << u"short.wav"_s << 1;
        QTest::newRow("1.5 s mp3") << u"short.mp3"_s << 1;
        QTest::newRow("2 s stereo flac") << u"short-stereo.flac"_s << 1;
        QTest::newRow("40 s wav") << u"long.wav"_s << 2;
        QTest::newRow("ADTS AAC, no length") << u"short.aac"_s << 2;
        QTest::newRow("1 s m4a") << u"short.m4a"_s << 1;
    }
    void shortSourcesAreDecodedOnce()
    {
        QFETCH(QString, file);
        QFETCH(int, decodes);
        if (!QFileInfo::exists(source(file))) {
            QVERIFY(AudioFixtures::makeTone(source(file), 1, -20, 44100));
        }
        const QByteArray path = QFile::encodeName(source(file));
        const QByteArray output =
            QFile::encodeName(m_dir.filePath(u"decodes-"_s + QString::fromLatin1(QTest::currentDataTag())));
        EngineNormalizeRequest request{{path, output, {}}, {-20, -1, 6}, false, true};
        const auto normalized = m_pool->normalize(request, makeCancellationToken());
        QVERIFY(normalized);
        QVERIFY(!normalized.value().sourceFailure);
        QCOMPARE(normalized.value().sourceDecodes, decodes);
        const auto measured = m_pool->measure({path, false}, makeCancellationToken());
        QVERIFY(measured);
        QCOMPARE(comparable(normalized.value().source), comparable(measured.value()));
        QVERIFY(normalized.value().rendered.output);
        QVERIFY(std::abs(normalized.value().rendered.output->integrated - -20.0) <= 0.5);
    }

    // Told the source's peak, a render measured apart from its source only looks for the output's peak from
    // nearer it: told a peak the output never reaches, the engine measures the written file instead, and either
    // way it reads what it reads told none.
    void sourcePeakNeverChangesTheReading_data()
    {
        QTest::addColumn<double>("sourcePeak");
        QTest::newRow("near the source's") << -4.0;
        QTest::newRow("far over the source's") << 20.0;
        QTest::newRow("far under") << -40.0;
    }
    void sourcePeakNeverChangesTheReading()
    {
        QFETCH(double, sourcePeak);
        const QByteArray path = QFile::encodeName(source(u"short-stereo.flac"_s));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const auto renderWith = [&](std::optional<double> peak, const QString& name) {
            EngineRenderRequest request{path, QFile::encodeName(m_dir.filePath(name)), {}};
            request.spec.gainDB = 3;
            request.verify = EngineVerifySpec{-22, 0, -1, false, peak};
            return m_pool->render(request, makeCancellationToken());
        };
        const auto told = renderWith(sourcePeak, u"told-"_s + tag);
        const auto untold = renderWith(std::nullopt, u"untold-"_s + tag);
        QVERIFY(told && untold);
        QVERIFY(told.value().output && untold.value().output);
        QCOMPARE(comparable(*told.value().output), comparable(*untold.value().output));
    }

    // A short source rendered from its kept frames by its gain alone keeps its peak, moved by the gain: the
    // output's reported peak is never under what a measurement of the written file reads, and hardly over it.
    void keptSourceGivesTheOutputItsPeak_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("16-bit wav") << u"short.wav"_s;
        QTest::newRow("stereo flac") << u"short-stereo.flac"_s;
        QTest::newRow("mp3") << u"short.mp3"_s;
    }
    void keptSourceGivesTheOutputItsPeak()
    {
        QFETCH(QString, file);
        const QByteArray output = QFile::encodeName(m_dir.filePath(u"peak-"_s + file));
        const EngineNormalizeRequest request{{QFile::encodeName(source(file)), output, {}}, {-20, -1, 0}, false, true};
        const auto normalized = m_pool->normalize(request, makeCancellationToken());
        QVERIFY(normalized && !normalized.value().sourceFailure);
        QCOMPARE(normalized.value().sourceDecodes, 1);
        QVERIFY(normalized.value().rendered.output);
        const double reported = normalized.value().rendered.output->truePeak;
        const auto written = m_pool->measure({output, false}, makeCancellationToken());
        QVERIFY(written);
        const QString levels =
            u"reported %1 dBTP, the file reads %2"_s.arg(reported, 0, 'f', 7).arg(written.value().truePeak, 0, 'f', 7);
        QVERIFY2(reported >= written.value().truePeak && reported - written.value().truePeak <= 1e-3,
                 qPrintable(levels));
        QVERIFY2(std::abs(normalized.value().rendered.output->integrated - written.value().integrated) <= 1e-6,
                 qPrintable(levels));
    }

    // An engine keeps its buffers from one request to the next: files of other layouts, rates and lengths normalised
    // one after another in one engine come out as each does in an engine of its own.
    void fileAfterOthersAsAlone()
    {
        QVERIFY(AudioFixtures::makeFromLavfi(source(u"six.wav"_s), u"anoisesrc=d=1:c=pink:r=48000:a=0.2"_s,
                                             {u"-ac"_s, u"6"_s, u"-c:a"_s, u"pcm_s24le"_s}));
        const QStringList files = {u"six.wav"_s,   u"short.wav"_s, u"short-stereo.flac"_s,
                                   u"spiky.wav"_s, u"long.wav"_s,  u"six.wav"_s};
        EnginePool::Options options;
        options.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
        EnginePool session(options);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QByteArray path = QFile::encodeName(source(files[i]));
            const auto normalize = [&](EnginePool& pool, const QString& name) {
                const QByteArray output =
                    QFile::encodeName(m_dir.filePath(u"%1-%2-%3"_s.arg(name).arg(i).arg(files[i])));
                const EngineNormalizeRequest request{{path, output, {}}, {-20, -1, 6}, false, true};
                return std::make_pair(pool.normalize(request, makeCancellationToken()), output);
            };
            EnginePool own(options);
            const auto [alone, aloneOutput] = normalize(own, u"alone"_s);
            const auto [inTurn, inTurnOutput] = normalize(session, u"in-turn"_s);
            QVERIFY(alone && inTurn);
            QVERIFY(!alone.value().sourceFailure && !inTurn.value().sourceFailure);
            QVERIFY(alone.value().rendered.output && inTurn.value().rendered.output);
            QCOMPARE(comparable(inTurn.value().source), comparable(alone.value().source));
            QCOMPARE(comparable(*inTurn.value().rendered.output), comparable(*alone.value().rendered.output));
            QCOMPARE(contents(QFile::decodeName(inTurnOutput)), contents(QFile::decodeName(aloneOutput)));
        }
    }

private:
    QString source(const QString& name) const { return m_dir.filePath(u"sources/"_s + name); }

    QTemporaryDir m_dir;
    std::shared_ptr<EnginePool> m_pool;
    std::shared_ptr<LoudnessProcessingService> m_one;
    std::shared_ptr<LoudnessProcessingService> m_two;
};

QTEST_GUILESS_MAIN(TestOneRequest)
#include "tst_onerequest.moc"
