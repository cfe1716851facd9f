#include "AudioFixtures.h"
#include "TestSignals.h"
#include "TruePeakReference.h"

#include "loudness/meter/LoudnessMeter.h"
#include "loudness/meter/TruePeakLimiter.h"
#include "loudness/meter/TruePeakOversampler.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace TestSignals;

// Most input levels are derived from this value and move with it. keepsTheTiming uses fixed levels
// instead: its click must stay more than 3 dB above the ceiling and its -20 dB tone well below it.
constexpr double ceiling = -1.0;

// Callers subtract this from a target level to get a gain in dB, so the signal must not be silent:
// a peak of zero gives minus infinity here and an infinite gain there.
double truePeakOf(const Audio& audio)
{
    TruePeakOversampler oversampler(audio.channels, audio.rate);
    oversampler.addFrames(audio.samples.data(), audio.frames());
    return 20.0 * std::log10(oversampler.peak());
}

// Feeds the limiter in uneven pieces, in place, and drains it.
Audio limited(const Audio& source, std::size_t piece, TruePeakKernel kernel = bestTruePeakKernel(),
              double* reduction = nullptr)
{
    TruePeakLimiter limiter(source.channels, source.rate, ceiling, kernel);
    // Works on a copy, so the caller still has the unlimited source to compare with.
    Audio out{source.channels, source.rate, source.samples};
    std::size_t written = 0;
    // The piece must be above zero or the loop never advances. The last piece is cut to the frames
    // that remain.
    for (std::size_t at = 0; at < out.frames(); at += piece) {
        // The write position must not pass the read position. If the first 1000 frames return 900,
        // the next call reads from frame 1000 and writes from frame 900.
        const std::size_t count = std::min(piece, out.frames() - at);
        // In place: the limited frames land behind the ones just read.
        written +=
            limiter.process(out.samples.data() + at * out.channels, out.samples.data() + written * out.channels, count);
    }
    // flush gets no buffer size, so the buffer has to hold the full latency. Only the frames it
    // reports are copied on, as a short signal may leave fewer.
    std::vector<float> tail(limiter.latency() * out.channels);
    const std::size_t drained = limiter.flush(tail.data());
    std::copy(tail.begin(), tail.begin() + std::ptrdiff_t(drained * out.channels),
              out.samples.begin() + std::ptrdiff_t(written * out.channels));
    // A QtTest macro cannot fail the test from a function that returns a value, so a lost or extra
    // frame is signalled by empty samples.
    if (written + drained != source.frames())
        out.samples.clear();
    // Read after the flush, so the drained frames count as well.
    if (reduction)
        *reduction = limiter.maxReductionDB();
    return out;
}

// ffmpeg's ebur128 filter on the raw float samples.
std::optional<AudioFixtures::Measurement> measuredByFFmpeg(const Audio& audio, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // The file has no header, so the sample format, rate and channel count must be given to ffmpeg
    // on its command line. Closing the file first makes sure all samples are written before ffmpeg
    // reads them.
    file.write(reinterpret_cast<const char*>(audio.samples.data()), qint64(audio.samples.size() * sizeof(float)));
    file.close();
    const AudioFixtures::FFmpegRun run = AudioFixtures::runFFmpeg(
        {u"-hide_banner"_s, u"-nostats"_s, u"-f"_s, u"f32le"_s, u"-ar"_s, QString::number(audio.rate), u"-ac"_s,
         QString::number(audio.channels), u"-i"_s, path, u"-af"_s, u"ebur128=peak=true"_s, u"-f"_s, u"null"_s, u"-"_s});
    // The filter also logs running values under the same labels, so matching starts at the last
    // summary.
    const qsizetype start = run.stderrText.lastIndexOf("Summary:"_L1);
    if (run.exitCode != 0 || start < 0)
        return std::nullopt;
    static const QRegularExpression integrated(uR"(\bI:\s+(-?[0-9.]+|-inf) LUFS)"_s);
    static const QRegularExpression range(uR"(\bLRA:\s+(-?[0-9.]+) LU)"_s);
    static const QRegularExpression peak(uR"(\bPeak:\s+(-?[0-9.]+|-inf) dBFS)"_s);
    const auto i = integrated.match(run.stderrText, start);
    const auto lra = range.match(run.stderrText, start);
    const auto tp = peak.match(run.stderrText, start);
    if (!i.hasMatch() || !lra.hasMatch() || !tp.hasMatch())
        return std::nullopt;
    auto number = [](const QString& text) { return text == "-inf"_L1 ? -HUGE_VAL : text.toDouble(); };
    // Three of these fields are plain doubles filled by position: integrated loudness, true peak,
    // then range. A swapped pair would still compile.
    return AudioFixtures::Measurement{number(i.captured(1)), number(tp.captured(1)), number(lra.captured(1)),
                                      audio.rate};
}

} // namespace

class TestTruePeakLimiter : public QObject {
    Q_OBJECT

private slots:
    // Material over the ceiling by `over` dB comes out at or under it, by our filter and by a 64x reference; ffmpeg
    // measures its loudness.
    void keepsTheCeiling_data()
    {
        // QFETCH looks columns up by name and needs the same type, so a change here must be
        // repeated in the test body.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("over");

        QTest::newRow("tone, mono, 44.1 kHz") << QByteArray("tone") << 1 << 44100 << 4.0;
        QTest::newRow("tone, stereo, 48 kHz") << QByteArray("tone") << 2 << 48000 << 4.0;
        QTest::newRow("speech PLR 18, mono, 48 kHz") << QByteArray("speech 18") << 1 << 48000 << 4.0;
        QTest::newRow("speech PLR 18, stereo, 44.1 kHz") << QByteArray("speech 18") << 2 << 44100 << 6.0;
        QTest::newRow("speech PLR 22, stereo, 48 kHz") << QByteArray("speech 22") << 2 << 48000 << 8.0;
        QTest::newRow("speech PLR 22, mono, 44.1 kHz") << QByteArray("speech 22") << 1 << 44100 << 5.0;
        QTest::newRow("drums, stereo, 48 kHz") << QByteArray("drums") << 2 << 48000 << 6.0;
        QTest::newRow("drums, mono, 44.1 kHz") << QByteArray("drums") << 1 << 44100 << 6.0;
        // At a quarter of the sample rate and 45 degrees, samples land at 0.707 of the amplitude.
        // The sample peak then reads 3 dB under the true peak, which a plain sample limiter would
        // miss.
        QTest::newRow("fs/4 at 45 degrees, mono, 48 kHz") << QByteArray("fs/4") << 1 << 48000 << 4.0;
        QTest::newRow("fs/4 at 45 degrees, stereo, 44.1 kHz") << QByteArray("fs/4") << 2 << 44100 << 4.0;
    }

    void keepsTheCeiling()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(double, over);

        Audio source = material(kind, std::size_t(channels), rate);
        scale(source, ceiling + over - truePeakOf(source));
        double reduction = 0;
        const Audio out = limited(source, 4096, bestTruePeakKernel(), &reduction);
        QCOMPARE(out.frames(), source.frames());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto after = measuredByFFmpeg(out, dir.filePath(u"limited.f32"_s));
        QVERIFY(after);
        const double ours = truePeakOf(out);
        const double reference = TruePeakReference::truePeakDB(out);
        qInfo("reduction %.2f dB; true peak ours %.3f, reference %.3f dBTP", reduction, ours, reference);
        // At or under the ceiling by the 64x reference, within what the two filters' ripples may differ.
        QVERIFY2(ours <= ceiling + 0.02, qPrintable(QString::number(ours)));
        QVERIFY2(reference <= ceiling + 0.02, qPrintable(QString::number(reference)));
        // It takes what the peaks ask, and not much more.
        QVERIFY2(reduction >= over - 0.2 && reduction <= over + 1.0, qPrintable(QString::number(reduction)));
        if (kind.startsWith("speech")) {
            const auto before = measuredByFFmpeg(source, dir.filePath(u"source.f32"_s));
            QVERIFY(before);
            qInfo("I %.1f -> %.1f LUFS; LRA %.1f -> %.1f LU", before->integratedLUFS, after->integratedLUFS,
                  before->loudnessRangeLU, after->loudnessRangeLU);
            const double drop = before->integratedLUFS - after->integratedLUFS;
            QVERIFY2(drop >= -0.1 && drop <= 1.5, qPrintable(QString::number(drop)));
            QVERIFY2(std::abs(after->loudnessRangeLU - before->loudnessRangeLU) < 1.0,
                     qPrintable(QString::number(after->loudnessRangeLU)));
        }
    }

    // No real over: pushed 5 dB into the limiter, what the meter reads low with the BS.1770-4 example
    // filter comes out at or under the ceiling by a 64x reference (within 0.02 dB), at every common rate.
    void holdsTheReferenceCeiling_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("rate");

        // Five rates times five signals make 25 rows.
        for (int rate : {44100, 48000, 88200, 96000, 192000})
            for (const char* kind : {"0.45 fs", "fs/4", "clipped drums", "band-limited drums", "bright noise"})
                QTest::addRow("%s, %d Hz", kind, rate) << QByteArray(kind) << rate;
    }

    void holdsTheReferenceCeiling()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, rate);

        Audio source = material(kind, 2, rate);
        scale(source, ceiling + 5 - TruePeakReference::truePeakDB(source));
        double reduction = 0;
        const Audio out = limited(source, 1000, bestTruePeakKernel(), &reduction);
        QCOMPARE(out.frames(), source.frames());
        const double reference = TruePeakReference::truePeakDB(out);
        QVERIFY2(reference <= ceiling + 0.02,
                 qPrintable(u"%1 dBTP, %2 dB taken off"_s.arg(reference, 0, 'f', 3).arg(reduction, 0, 'f', 2)));
        QVERIFY2(reduction >= 4.5 && reduction <= 6.0, qPrintable(QString::number(reduction)));
    }

    // A tone burst 5 dB over the ceiling: the gain settles and stays, so even a low tone keeps its shape
    // (harmonics and noise under -60 dB over its steady second).
    void lowTonesStayClean_data()
    {
        QTest::addColumn<double>("frequency");

        QTest::newRow("40 Hz") << 40.0;
        QTest::newRow("60 Hz") << 60.0;
        QTest::newRow("1 kHz") << 1000.0;
    }

    void lowTonesStayClean()
    {
        QFETCH(double, frequency);

        const int rate = 48000;
        // The signal is mono, so 24000 samples are half a second. The tone then runs from 0.5 s to
        // 2.5 s.
        Audio burst{1, rate, std::vector<float>(std::size_t(rate) / 2, 0.0f)}; // half a second of silence first
        const Audio tone = sine(1, rate, 2, frequency, 0);
        burst.samples.insert(burst.samples.end(), tone.samples.begin(), tone.samples.end());
        // Adds gain without measuring first, which relies on the sine having a peak of 1. The
        // reduction check below would expose another amplitude.
        scale(burst, ceiling + 5);
        double reduction = 0;
        const Audio out = limited(burst, 4096, bestTruePeakKernel(), &reduction);
        QCOMPARE(out.frames(), burst.frames());
        QVERIFY2(std::abs(reduction - 5) <= 0.3, qPrintable(QString::number(reduction)));

        // One second from 1 s on: a whole number of cycles, so the fundamental's fit is exact.
        const auto first = std::size_t(rate);
        // The window starts half a second after the onset and ends half a second before the tone
        // does, which keeps the gain's settling out of the result. A fractional test frequency
        // would break the whole-cycle condition.
        const auto count = std::size_t(rate);
        // Correlating with both sine and cosine finds the fundamental at any phase, so a delay or
        // phase shift is not counted as distortion.
        double inPhase = 0;
        double quadrature = 0;
        for (std::size_t n = first; n < first + count; ++n) {
            const double w = 2 * std::numbers::pi * frequency * double(n - first) / rate;
            inPhase += out.samples[n] * std::sin(w);
            quadrature += out.samples[n] * std::cos(w);
        }
        // The squared sine averages one half over whole cycles, so the sum is amplitude times
        // count / 2, and this factor brings back the amplitude.
        inPhase *= 2.0 / double(count);
        quadrature *= 2.0 / double(count);
        double residual = 0;
        for (std::size_t n = first; n < first + count; ++n) {
            const double w = 2 * std::numbers::pi * frequency * double(n - first) / rate;
            const double rest = out.samples[n] - (inPhase * std::sin(w) + quadrature * std::cos(w));
            residual += rest * rest;
        }
        // Energy of the fitted sine over the window, in the same units as the residual. A ratio of
        // one millionth gives -60 dB, an error of 0.1 % in amplitude.
        const double fundamental = (inPhase * inPhase + quadrature * quadrature) / 2 * double(count);
        const double thd = 10 * std::log10(residual / fundamental);
        QVERIFY2(thd <= -60, qPrintable(u"THD+N %1 dB"_s.arg(thd, 0, 'f', 1)));
    }

    // A click at 1.000 s comes out at 1.000 s, whatever the pieces, the rate and the layout.
    void keepsTheTiming_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("piece");

        QTest::newRow("mono, 48 kHz, one frame at a time") << 1 << 48000 << 1;
        QTest::newRow("stereo, 44.1 kHz, 37 frames") << 2 << 44100 << 37;
        QTest::newRow("stereo, 48 kHz, 4096 frames") << 2 << 48000 << 4096;
        QTest::newRow("mono, 96 kHz, 1000 frames") << 1 << 96000 << 1000;
        QTest::newRow("stereo, 192 kHz, 5000 frames") << 2 << 192000 << 5000;
    }

    void keepsTheTiming()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, piece);

        Audio source = sine(std::size_t(channels), rate, 2, 440, 0);
        scale(source, -20);
        const auto click = std::size_t(rate);
        // 1.5 is about +3.5 dB, some 4.5 dB over the ceiling, so more than 3 dB of reduction
        // proves that the limiter acted on the click.
        for (std::size_t c = 0; c < source.channels; ++c)
            source.samples[click * source.channels + c] = 1.5f;
        double reduction = 0;
        const Audio out = limited(source, std::size_t(piece), bestTruePeakKernel(), &reduction);
        QCOMPARE(out.frames(), source.frames());
        QVERIFY(reduction > 3);
        for (std::size_t c = 0; c < out.channels; ++c) {
            std::size_t loudest = 0;
            for (std::size_t n = 0; n < out.frames(); ++n)
                if (std::abs(out.samples[n * out.channels + c]) > std::abs(out.samples[loudest * out.channels + c]))
                    loudest = n;
            // One is added on the left because the indices are unsigned. The peak may sit one
            // frame to either side of the click.
            QVERIFY2(loudest + 1 >= click && loudest <= click + 1, qPrintable(QString::number(loudest)));
        }
        // Far from the click the tone is untouched, to the sample.
        for (std::size_t n : {std::size_t(rate / 2), std::size_t(rate * 3 / 2)})
            QCOMPARE(out.samples[n * out.channels], source.samples[n * out.channels]);
    }

    // Material under the ceiling passes bit for bit, and a file shorter than the look-ahead keeps its length.
    void passesWhatIsUnderTheCeiling()
    {
        Audio source = drums(2, 48000, 2);
        scale(source, ceiling - 0.5 - truePeakOf(source));
        // Starts at a value the limiter should not report, so the comparison with zero cannot pass
        // by default.
        double reduction = -1;
        const Audio out = limited(source, 1000, bestTruePeakKernel(), &reduction);
        QCOMPARE(reduction, 0.0);
        QVERIFY(out.samples == source.samples);

        Audio tiny = sine(2, 44100, 0.0003, 440, 0);
        scale(tiny, -6);
        // At 0.0003 s this is about 13 frames, fed in pieces of 5. The check keeps the case
        // non-empty and short if the generator changes.
        QVERIFY(tiny.frames() > 0 && tiny.frames() < 40);
        const Audio tinyOut = limited(tiny, 5);
        QVERIFY(tinyOut.samples == tiny.samples);
    }

    // The render hands the limiter one plane per channel and its gain: that gives the interleaved
    // path's output on the same samples with the gain already applied, to the bit, its length and its tail.
    void planesMatchInterleaved_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("piece");

        QTest::newRow("mono, 1000 frames") << 1 << 1000;
        QTest::newRow("stereo, 37 frames") << 2 << 37;
        QTest::newRow("5.1, 4096 frames") << 6 << 4096;
    }

    void planesMatchInterleaved()
    {
        QFETCH(int, channels);
        QFETCH(int, piece);

        const Audio source = speech(std::size_t(channels), 48000, 3, 20);
        const auto gain = float(std::pow(10.0, (ceiling + 5 - truePeakOf(source)) / 20.0));
        Audio gained = source;
        for (float& x : gained.samples)
            x *= gain;
        double reduction = 0;
        const Audio expected = limited(gained, std::size_t(piece), bestTruePeakKernel(), &reduction);
        QVERIFY(reduction > 4);

        const std::size_t frames = source.frames();
        std::vector<std::vector<float>> planes(source.channels, std::vector<float>(frames));
        for (std::size_t n = 0; n < frames; ++n)
            for (std::size_t c = 0; c < source.channels; ++c)
                planes[c][n] = source.samples[n * source.channels + c];
        std::vector<std::vector<float>> outPlanes(source.channels, std::vector<float>(frames));
        TruePeakLimiter limiter(source.channels, source.rate, ceiling);
        std::size_t written = 0;
        for (std::size_t at = 0; at < frames; at += std::size_t(piece)) {
            const std::size_t count = std::min(std::size_t(piece), frames - at);
            std::vector<const float*> in;
            std::vector<float*> out;
            for (std::size_t c = 0; c < source.channels; ++c) {
                in.push_back(planes[c].data() + at);
                out.push_back(outPlanes[c].data() + written);
            }
            written += limiter.process(in.data(), gain, out.data(), count);
        }
        std::vector<float*> tail;
        for (std::size_t c = 0; c < source.channels; ++c)
            tail.push_back(outPlanes[c].data() + written);
        written += limiter.flush(tail.data());
        QCOMPARE(written, frames);
        QCOMPARE(limiter.maxReductionDB(), reduction);
        for (std::size_t n = 0; n < frames; ++n)
            for (std::size_t c = 0; c < source.channels; ++c)
                if (outPlanes[c][n] != expected.samples[n * source.channels + c])
                    QFAIL(qPrintable(u"frame %1, channel %2"_s.arg(n).arg(c)));
    }

    // Every kernel this CPU runs gives the scalar reference's output.
    void kernelsAgree()
    {
        Audio source = speech(2, 48000, 4, 20);
        scale(source, ceiling + 6 - truePeakOf(source));
        double referenceReduction = 0;
        // The piece size differs from the one used below, so agreement also shows that the output
        // does not depend on how the input is cut.
        const Audio reference = limited(source, 777, TruePeakKernel::scalar, &referenceReduction);
        int compared = 0;
        for (TruePeakKernel kernel : {TruePeakKernel::sse2, TruePeakKernel::avx2}) {
            if (!truePeakKernelSupported(kernel))
                continue;
            double reduction = 0;
            const Audio out = limited(source, 4096, kernel, &reduction);
            QCOMPARE(out.frames(), reference.frames());
            float worst = 0;
            for (std::size_t i = 0; i < out.samples.size(); ++i)
                worst = std::max(worst, std::abs(out.samples[i] - reference.samples[i]));
            // Vector code may add in another order and round differently, so a difference of 1e-5,
            // about -100 dB of full scale, is accepted.
            QVERIFY2(worst <= 1e-5f, qPrintable(QString::number(worst)));
            QVERIFY(std::abs(reduction - referenceReduction) <= 1e-3);
            ++compared;
        }
        // Without a supported vector kernel nothing was compared, and that counts as a failure.
        QVERIFY(compared >= 1);
    }
};

QTEST_GUILESS_MAIN(TestTruePeakLimiter)
#include "tst_truepeaklimiter.moc"
