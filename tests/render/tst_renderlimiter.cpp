// The render's true-peak limiter end to end: the gain the plan gives it, the file it writes, and
// that file measured by ffmpeg's ebur128 filter, never by our own meter.
#include "AudioFixtures.h"
#include "RenderTestSupport.h"
#include "TestSignals.h"
#include "TruePeakReference.h"

#include "loudness/NormalizationPlan.h"
#include "loudness/meter/TruePeakOversampler.h"
#include "render/AudioRenderer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace TestSignals;

namespace {

RenderOutcome renderFile(const QString& source, const QString& output, const RenderSpec& renderSpec)
{
    const std::atomic<bool> cancelled = false;
    return AudioRenderer::render(source.toStdString(), output.toStdString(), renderSpec, cancelled);
}

// The true peak of a written file by the 64x reference, decoded by ffmpeg.
double referenceTruePeak(const QString& path, std::size_t channels, int rate)
{
    const AudioFixtures::FFmpegRun run =
        AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-i"_s, path, u"-f"_s, u"f32le"_s, u"-"_s});
    Audio decoded{channels, rate, std::vector<float>(std::size_t(run.stdoutBytes.size()) / sizeof(float))};
    std::memcpy(decoded.samples.data(), run.stdoutBytes.constData(), decoded.samples.size() * sizeof(float));
    return run.exitCode == 0 ? TruePeakReference::truePeakDB(decoded) : HUGE_VAL;
}

// Writes interleaved float frames as a 24-bit WAV through ffmpeg.
bool writeWav(const Audio& audio, const QString& path)
{
    const QString raw = path + u".f32"_s;
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(reinterpret_cast<const char*>(audio.samples.data()), qint64(audio.samples.size() * sizeof(float)));
    file.close();
    const auto run = AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-f"_s, u"f32le"_s, u"-ar"_s,
                                               QString::number(audio.rate), u"-ac"_s, QString::number(audio.channels),
                                               u"-i"_s, raw, u"-c:a"_s, u"pcm_s24le"_s, u"-y"_s, path});
    QFile::remove(raw);
    return run.exitCode == 0;
}

RenderSpec wavSpec(double gain, std::optional<RenderLimiter> limiter, int rate = 0, int bitDepth = 24)
{
    RenderSpec renderSpec;
    renderSpec.container = RenderContainer::wav;
    renderSpec.bitDepth = bitDepth;
    renderSpec.sampleRate = rate;
    renderSpec.gainDB = gain;
    renderSpec.limiter = limiter;
    return renderSpec;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRenderLimiter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The plan gives the full gain where the limiter's share fits its allowance, and the render keeps the
    // ceiling. A steady tone loses to the limiter exactly what it takes off, so its rows expect that.
    void reachesTheTarget_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("outputRate");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("allowed");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("steady");
        QTest::newRow("tone under the ceiling, mono, 48 kHz")
            << QByteArray("tone") << 1 << 48000 << 0 << -16.0 << 6.0 << false << true;
        QTest::newRow("tone over the ceiling, stereo, 44.1 kHz")
            << QByteArray("tone") << 2 << 44100 << 0 << 0.0 << 6.0 << false << true;
        QTest::newRow("speech PLR 18, mono, 48 kHz")
            << QByteArray("speech 18") << 1 << 48000 << 0 << -16.0 << 6.0 << false << false;
        QTest::newRow("speech PLR 18, stereo, 44.1 kHz to 48 kHz")
            << QByteArray("speech 18") << 2 << 44100 << 48000 << -16.0 << 6.0 << false << false;
        QTest::newRow("speech PLR 18, stereo, 48 kHz, at -14")
            << QByteArray("speech 18") << 2 << 48000 << 0 << -14.0 << 6.0 << false << false;
        QTest::newRow("speech PLR 22, stereo, 48 kHz, 9 dB allowed")
            << QByteArray("speech 22") << 2 << 48000 << 0 << -16.0 << 9.0 << false << false;
        QTest::newRow("speech PLR 22, mono, 44.1 kHz, 6 dB allowed: peak limited")
            << QByteArray("speech 22") << 1 << 44100 << 0 << -16.0 << 6.0 << true << false;
        QTest::newRow("drums, stereo, 48 kHz")
            << QByteArray("drums") << 2 << 48000 << 0 << -16.0 << 6.0 << false << false;
        QTest::newRow("drums, mono, 44.1 kHz, 3 dB allowed: peak limited")
            << QByteArray("drums") << 1 << 44100 << 0 << -16.0 << 3.0 << true << false;
        QTest::newRow("fs/4 at 45 degrees, mono, 48 kHz")
            << QByteArray("fs/4") << 1 << 48000 << 0 << 0.0 << 6.0 << false << true;
        QTest::newRow("fs/4 at 45 degrees, stereo, 44.1 kHz")
            << QByteArray("fs/4") << 2 << 44100 << 0 << 1.0 << 6.0 << false << true;
    }
    void reachesTheTarget()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, outputRate);
        QFETCH(double, target);
        QFETCH(double, allowed);
        QFETCH(bool, limited);
        QFETCH(bool, steady);
        constexpr double ceiling = -1.0;

        Audio audio = material(kind, std::size_t(channels), rate);
        scale(audio, -12);
        const QString source = m_dir->filePath(u"source.wav"_s);
        QVERIFY(writeWav(audio, source));
        const auto before = AudioFixtures::measure(source);
        QVERIFY(before);
        const NormalizationPlan plan = NormalizationPlan::compute(
            {before->integratedLUFS, before->truePeakDBTP, before->loudnessRangeLU, -70.0, 0.0}, target, ceiling,
            allowed);
        QCOMPARE(plan.isPeakLimited, limited);

        // As the job does from the render's own reading: short by more than 0.2 LU, render once more with the gain
        // raised by the difference, at most twice, within the limiter's allowance.
        const QString output = m_dir->filePath(u"out.wav"_s);
        NormalizationPlan rendered = plan;
        RenderOutcome outcome = RenderError::cancelled();
        std::optional<AudioFixtures::Measurement> after;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QFile::remove(output);
            outcome =
                renderFile(source, output, wavSpec(rendered.plannedGain, RenderLimiter{ceiling, allowed}, outputRate));
            QVERIFY2(outcome.isOk(), outcome.isOk() ? "" : outcome.error().text.c_str());
            after = AudioFixtures::measure(output);
            QVERIFY(after);
            // The job raises from the render's own reading of what it encoded: it must be the file's.
            const std::optional<double> metered = outcome.value().renderedLUFS;
            QVERIFY(metered && outcome.value().renderedTruePeakDBTP);
            QVERIFY2(std::abs(*metered - after->integratedLUFS) <= 0.1,
                     qPrintable(u"%1 vs %2"_s.arg(*metered).arg(after->integratedLUFS)));
            const NormalizationPlan raised = rendered.raisedBy(plan.plannedLUFS - *metered, allowed);
            if (plan.plannedLUFS - *metered <= 0.2 || raised == rendered) {
                break;
            }
            rendered = raised;
        }
        const double reduction = outcome.value().limiterReductionDB;
        qInfo("source %.1f LUFS %.1f dBTP; plan %+.2f dB, limiter %.2f dB planned; rendered %+.2f dB, %.2f dB taken; "
              "output %.2f LUFS %.2f dBTP; LRA %.1f -> %.1f LU",
              before->integratedLUFS, before->truePeakDBTP, plan.plannedGain, plan.limiterReduction,
              rendered.plannedGain, reduction, after->integratedLUFS, after->truePeakDBTP, before->loudnessRangeLU,
              after->loudnessRangeLU);

        // ffmpeg's true peak errs either way by up to 1.5 dB: the file's is the 64x reference's. Where the
        // allowance ran out, the peaks pass the ceiling by what the render says was missing (the job then
        // lowers the gain by that much).
        const double reference = referenceTruePeak(output, std::size_t(channels), after->sampleRate);
        const double excess = outcome.value().limiterExcessDB;
        QVERIFY2(reference <= ceiling + excess + 0.02,
                 qPrintable(u"%1 dBTP, %2 dB missing"_s.arg(reference).arg(excess)));
        // The limiter takes what the peaks ask and what the plan allows, not much more.
        QVERIFY2(reduction <= allowed + 0.5, qPrintable(QString::number(reduction)));
        if (plan.limiterReduction == 0 && rendered == plan) {
            QCOMPARE(reduction, 0.0);
        }
        if (steady) {
            // A tone is held at the ceiling and is as loud as that leaves it.
            const double held = std::min(plan.plannedLUFS, before->integratedLUFS + ceiling - before->truePeakDBTP);
            QVERIFY2(std::abs(after->integratedLUFS - held) <= 0.3, qPrintable(QString::number(after->integratedLUFS)));
        } else if (limited) {
            // Lowered by the remainder: the limiter takes its whole allowance and the output stays under the plan.
            QVERIFY2(reduction >= allowed - 0.5, qPrintable(QString::number(reduction)));
            QVERIFY2(after->integratedLUFS <= plan.plannedLUFS + 0.3,
                     qPrintable(QString::number(after->integratedLUFS)));
        } else {
            QVERIFY2(std::abs(after->integratedLUFS - target) <= 0.3,
                     qPrintable(QString::number(after->integratedLUFS)));
        }
        if (kind.startsWith("speech")) {
            QVERIFY2(std::abs(after->loudnessRangeLU - before->loudnessRangeLU) < 1.0,
                     qPrintable(QString::number(after->loudnessRangeLU)));
        }
    }

    // Where the peaks stay under the ceiling the limiter hands every sample through: the file is the one
    // a render without it writes, dither included.
    void idleLimiterChangesNoByte_data()
    {
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<int>("outputRate");
        QTest::newRow("24-bit") << 24 << 0;
        QTest::newRow("16-bit, dithered") << 16 << 0;
        QTest::newRow("16-bit, resampled") << 16 << 44100;
    }
    void idleLimiterChangesNoByte()
    {
        QFETCH(int, bitDepth);
        QFETCH(int, outputRate);
        Audio audio = material("speech 18", 2, 48000);
        scale(audio, -30);
        const QString source = m_dir->filePath(u"quiet.wav"_s);
        QVERIFY(writeWav(audio, source));
        const QString plain = m_dir->filePath(u"plain.wav"_s);
        const QString limited = m_dir->filePath(u"limited.wav"_s);
        QVERIFY(renderFile(source, plain, wavSpec(6, std::nullopt, outputRate, bitDepth)).isOk());
        const RenderOutcome outcome =
            renderFile(source, limited, wavSpec(6, RenderLimiter{-1.0, 6.0}, outputRate, bitDepth));
        QVERIFY(outcome.isOk());
        QCOMPARE(outcome.value().limiterReductionDB, 0.0);
        const QByteArray plainBytes = fileBytes(plain);
        QVERIFY(!plainBytes.isEmpty());
        QVERIFY(plainBytes == fileBytes(limited));
        // 16 and 24 bits, resampled or not, the render's own reading is the file's.
        const auto level = AudioFixtures::measure(limited);
        QVERIFY(level && outcome.value().renderedLUFS);
        QVERIFY2(std::abs(*outcome.value().renderedLUFS - level->integratedLUFS) <= 0.1,
                 qPrintable(u"%1 vs %2"_s.arg(*outcome.value().renderedLUFS).arg(level->integratedLUFS)));
    }

    // A click at 1.000 s is at 1.000 s in the output, with the limiter working hard on it, and the file
    // keeps its length.
    void keepsTheTiming_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("mono, 48 kHz") << 1 << 48000;
        QTest::newRow("stereo, 44.1 kHz") << 2 << 44100;
    }
    void keepsTheTiming()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        Audio audio = material("speech 18", std::size_t(channels), rate);
        audio.samples.resize(std::size_t(2 * rate * channels));
        scale(audio, -40);
        for (int c = 0; c < channels; ++c) {
            audio.samples[std::size_t(rate * channels + c)] = 0.9f;
        }
        const QString source = m_dir->filePath(u"click.wav"_s);
        QVERIFY(writeWav(audio, source));
        const QString output = m_dir->filePath(u"out.wav"_s);
        const RenderOutcome outcome = renderFile(source, output, wavSpec(6, RenderLimiter{-6.0, 9.0}));
        QVERIFY(outcome.isOk());
        QVERIFY(outcome.value().limiterReductionDB > 5);
        QCOMPARE(outcome.value().sampleFrames, qint64(audio.frames()));

        const QByteArray pcm = RenderTestSupport::decodedS16(output);
        const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
        const qsizetype count = pcm.size() / 2;
        QCOMPARE(count, qsizetype(audio.samples.size()));
        qsizetype loudest = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (std::abs(samples[i]) > std::abs(samples[loudest])) {
                loudest = i;
            }
        }
        const qsizetype frame = loudest / channels;
        QVERIFY2(std::abs(frame - rate) <= 1, qPrintable(QString::number(frame)));
    }

    // The allowance is a hard limit: drums pushed 7 dB over the ceiling with 3 dB allowed lose 3 dB to the
    // limiter and no more, and the render says the peaks still passed the ceiling by the other 4.
    void allowanceIsAHardLimit()
    {
        Audio audio = material("drums", 2, 48000);
        audio.samples.resize(std::size_t(2 * 48000 * 2));
        TruePeakOversampler peak(audio.channels, audio.rate);
        peak.addFrames(audio.samples.data(), audio.frames());
        scale(audio, -2 - 20 * std::log10(peak.peak()));
        const QString source = m_dir->filePath(u"drums.wav"_s);
        QVERIFY(writeWav(audio, source));
        const QString output = m_dir->filePath(u"out.wav"_s);
        const RenderOutcome outcome = renderFile(source, output, wavSpec(8, RenderLimiter{-1.0, 3.0}));
        QVERIFY(outcome.isOk());
        const double reduction = outcome.value().limiterReductionDB;
        const double excess = outcome.value().limiterExcessDB;
        QVERIFY2(reduction > 2.9 && reduction <= 3.0 + 1e-6, qPrintable(QString::number(reduction)));
        QVERIFY2(std::abs(excess - 4.0) <= 0.2, qPrintable(QString::number(excess)));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestRenderLimiter)
#include "tst_renderlimiter.moc"
