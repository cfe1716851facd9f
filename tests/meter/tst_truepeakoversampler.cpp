#include "TestSignals.h"
#include "TruePeakReference.h"

#include "loudness/meter/TruePeakFilter.h"
#include "loudness/meter/TruePeakOversampler.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Deterministic test signals whose true peaks lie between samples as often as on them.
std::vector<float> signal(const QByteArray& kind, std::size_t channels, std::size_t frames)
{
    std::vector<float> out(channels * frames);
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.25f);
    for (std::size_t n = 0; n < frames; ++n) {
        for (std::size_t c = 0; c < channels; ++c) {
            float& x = out[n * channels + c];
            if (kind == "noise")
                x = gauss(random);
            else if (kind == "near nyquist") // 0.45 fs, a new phase per channel
                x = float(0.7 * std::sin(2 * std::numbers::pi * 0.45 * double(n) + 0.4 * double(c)));
            else // square wave: every edge rings between samples
                x = ((n / (5 + c)) % 2 ? 0.8f : -0.8f);
        }
    }
    return out;
}

// Smooth and bright material for the skip bounds, one channel. A tone crests halfway between two samples at
// `at` (a quarter of the way, between a sample and a half-sample point, for the fine stage's rows), so the
// stretch that holds the crest must be worked out to read it; a burst is such a tone, Hann-windowed.
std::vector<float> skipMaterial(const QByteArray& kind, std::size_t frames, double at)
{
    std::vector<float> out(frames, 0.0f);
    std::mt19937 random(11);
    std::normal_distribution<float> gauss(0.0f, 0.2f);
    const auto tone = [&](double frequency, double width, double past = 0.5) {
        const double w = 2 * std::numbers::pi * frequency / 48000;
        for (std::size_t n = 0; n < frames; ++n) {
            const double d = double(n) - (at + past);
            const double window = std::abs(d) < width ? 0.5 + 0.5 * std::cos(std::numbers::pi * d / width) : 0.0;
            out[n] = float(0.6 * window * std::cos(w * d));
        }
    };
    // The tones fade in from silence and out again, so no edge rings over their crest.
    const double fade = at - 10;
    if (kind == "50 Hz")
        tone(50, fade);
    else if (kind == "1 kHz")
        tone(1000, fade);
    else if (kind == "fs/4")
        tone(12000, fade);
    else if (kind == "6 kHz, a quarter past")
        tone(6000, fade, 0.25);
    else if (kind == "3 kHz, a quarter past")
        tone(3000, fade, 0.25);
    else if (kind == "2 kHz burst")
        tone(2000, 200);
    else if (kind == "9 kHz burst")
        tone(9000, 40);
    else // bright noise, where the samples' peak is the bound that decides
        for (float& x : out)
            x = gauss(random);
    return out;
}

} // namespace

class TestTruePeakOversampler : public QObject {
    Q_OBJECT

private slots:
    // Every kernel this CPU runs, fed in pieces of any size, matches the scalar reference fed at once.
    void kernelsAgree_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("piece");

        QTest::newRow("noise, 48 kHz stereo, 4096") << QByteArray("noise") << 48000 << 2 << 4096;
        QTest::newRow("noise, 44.1 kHz mono, 1") << QByteArray("noise") << 44100 << 1 << 1;
        QTest::newRow("noise, 96 kHz 5.1, 7") << QByteArray("noise") << 96000 << 6 << 7;
        QTest::newRow("noise, 192 kHz stereo, 1000") << QByteArray("noise") << 192000 << 2 << 1000;
        QTest::newRow("near nyquist, 48 kHz 7.1, 13") << QByteArray("near nyquist") << 48000 << 8 << 13;
        QTest::newRow("near nyquist, 96 kHz stereo, 1025") << QByteArray("near nyquist") << 96000 << 2 << 1025;
        QTest::newRow("square, 44.1 kHz stereo, 3000") << QByteArray("square") << 44100 << 2 << 3000;
        QTest::newRow("square, 96 kHz mono, 16") << QByteArray("square") << 96000 << 1 << 16;
    }

    void kernelsAgree()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, piece);

        const std::size_t frames = 20000;
        const std::vector<float> frames0 = signal(kind, std::size_t(channels), frames);
        TruePeakOversampler reference(std::size_t(channels), rate, TruePeakKernel::scalar);
        reference.addFrames(frames0.data(), frames);

        int compared = 0;
        for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2}) {
            if (!truePeakKernelSupported(kernel))
                continue;
            TruePeakOversampler candidate(std::size_t(channels), rate, kernel);
            for (std::size_t at = 0; at < frames; at += std::size_t(piece)) {
                const std::size_t count = std::min(std::size_t(piece), frames - at);
                candidate.addFrames(frames0.data() + at * std::size_t(channels), count);
            }
            for (int c = 0; c < channels; ++c) {
                const double expected = reference.peak(std::size_t(c));
                const double got = candidate.peak(std::size_t(c));
                QVERIFY2(std::abs(got - expected) <= 1e-6 * expected,
                         qPrintable(u"kernel %1 channel %2: %3 vs %4"_s.arg(int(kernel))
                                        .arg(c)
                                        .arg(got, 0, 'g', 10)
                                        .arg(expected, 0, 'g', 10)));
            }
            ++compared;
        }
        QVERIFY(compared >= 2); // the scalar path in pieces, and the SSE2 baseline at least
    }

    // The bound the filter skips by: the largest magnitude wherever it lies in a stretch of any length,
    // a NaN beside it never winning.
    void largestMagnitudeFindsEveryPosition_data()
    {
        QTest::addColumn<int>("count");
        for (int count : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 23, 159})
            QTest::addRow("%d", count) << count;
    }

    void largestMagnitudeFindsEveryPosition()
    {
        QFETCH(int, count);
        QCOMPARE(TruePeakFilter::largestMagnitude(nullptr, 0), 0.0f);
        for (int at = 0; at < count; ++at) {
            std::vector<float> samples(std::size_t(count), 0.25f);
            samples[std::size_t(at)] = -0.75f;
            samples[std::size_t((at + 1) % count)] = count > 1 ? std::numeric_limits<float>::quiet_NaN() : -0.75f;
            QCOMPARE(TruePeakFilter::largestMagnitude(samples.data(), samples.size()), 0.75f);
        }
    }

    void largestBendFindsEveryPosition_data() { largestMagnitudeFindsEveryPosition_data(); }

    void largestBendFindsEveryPosition()
    {
        QFETCH(int, count);
        QCOMPARE(TruePeakFilter::largestBend(nullptr, 0), 0.0f);
        for (int at = 0; at < count; ++at) {
            std::vector<float> samples(std::size_t(count), 0.25f);
            samples[std::size_t(at)] = -0.75f;
            // A NaN spoils the three differences around it, which then count for nothing.
            const int spoiled = (at + count / 2) % count;
            if (count > 6)
                samples[std::size_t(spoiled)] = std::numeric_limits<float>::quiet_NaN();
            float expected = 0;
            for (int j = 1; j + 1 < count; ++j) {
                if (count > 6 && std::abs(j - spoiled) <= 1)
                    continue;
                expected = std::max(expected, j == at ? 2.0f : std::abs(j - at) == 1 ? 1.0f : 0.0f);
            }
            QCOMPARE(TruePeakFilter::largestBend(samples.data(), samples.size()), expected);
        }
    }

    // The stretches and runs the filter skips could not have passed the threshold: with one just under
    // the crest it must find, whether the samples' peak or their second differences bound it, and wherever
    // the crest lies among the stretches, the envelope and the peak are those worked out in full.
    void skipsOnlyWhatCannotPass_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("under");

        for (const char* kind :
             {"50 Hz", "1 kHz", "3 kHz, a quarter past", "6 kHz, a quarter past", "fs/4", "bright noise"})
            for (double under : {1e-6, 0.2})
                QTest::addRow("%s, %g under its peak", kind, under) << QByteArray(kind) << 700.0 << under;
        // Around the edges of the stretches (60 outputs, 50 samples behind) and of the spans (1020).
        for (double at : {0.0, 9.0, 10.0, 69.0, 70.0, 1029.0, 1030.0, 2039.0, 2899.0})
            for (const char* kind : {"2 kHz burst", "9 kHz burst"})
                QTest::addRow("%s at %g", kind, at) << QByteArray(kind) << at << 1e-6;
    }

    void skipsOnlyWhatCannotPass()
    {
        QFETCH(QByteArray, kind);
        QFETCH(double, at);
        QFETCH(double, under);

        const std::size_t frames = 3000;
        for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2}) {
            if (!truePeakKernelSupported(kernel))
                continue;
            const TruePeakFilter filter(48000, kernel);
            std::vector<float> line(filter.history(), 0.0f);
            const std::vector<float> material = skipMaterial(kind, frames, at);
            line.insert(line.end(), material.begin(), material.end());
            const float* samples = line.data() + filter.history();

            // A threshold of 0 skips nothing.
            std::vector<float> full(frames);
            QVERIFY(filter.envelope(samples, frames, 0.0f, full.data()));
            const float peak = *std::max_element(full.begin(), full.end());
            const float threshold = float(peak * (1 - under));
            QCOMPARE(filter.peak(samples, frames, 0.0f), peak);
            QCOMPARE(filter.peak(samples, frames, threshold), peak);

            std::vector<float> envelope(frames);
            QVERIFY(filter.envelope(samples, frames, threshold, envelope.data()));
            for (std::size_t i = 0; i < frames; ++i) {
                if (full[i] > threshold)
                    QVERIFY2(envelope[i] == full[i],
                             qPrintable(u"kernel %1, frame %2: %3, worked out %4"_s.arg(int(kernel))
                                            .arg(i)
                                            .arg(envelope[i], 0, 'g', 9)
                                            .arg(full[i], 0, 'g', 9)));
                else
                    QVERIFY(envelope[i] <= threshold);
            }
        }
    }

    // The samples count even where the points between them need not be worked out: a quiet stretch whose
    // last samples rise smoothly to the loudest of all, past the peak found so far.
    void countsEverySample()
    {
        for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2}) {
            if (!truePeakKernelSupported(kernel))
                continue;
            const TruePeakFilter filter(48000, kernel);
            std::vector<float> line(filter.history() + 600, 0.01f);
            for (std::size_t n = 0; n < 40; ++n)
                line[line.size() - 40 + n] = 0.01f + 0.02f * float(n + 1);
            const float* samples = line.data() + filter.history();
            QCOMPARE(filter.peak(samples, 600, 0.5f), line.back());
        }
    }

    // Filters at several rates and on every kernel, working at once in threads over the tables they share,
    // read exactly what each reads alone.
    void sharedTablesReadAsAlone()
    {
        const std::size_t frames = 12000;
        const std::vector<float> noise = signal("noise", 2, frames);
        struct Reading {
            int rate;
            TruePeakKernel kernel;
            double alone = 0;
            double together = 0;
        };
        std::vector<Reading> readings;
        for (int rate : {44100, 48000, 96000})
            for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2})
                if (truePeakKernelSupported(kernel))
                    readings.push_back({rate, kernel});
        const auto read = [&](const Reading& r) {
            TruePeakOversampler oversampler(2, r.rate, r.kernel);
            oversampler.addFrames(noise.data(), frames);
            return oversampler.peak();
        };
        for (Reading& r : readings)
            r.alone = read(r);
        std::vector<std::thread> threads;
        for (Reading& r : readings)
            threads.emplace_back([&read, &r] { r.together = read(r); });
        for (std::thread& t : threads)
            t.join();
        for (const Reading& r : readings)
            QVERIFY2(r.together == r.alone, qPrintable(u"%1 Hz, kernel %2: %3 vs %4"_s.arg(r.rate)
                                                           .arg(int(r.kernel))
                                                           .arg(r.together, 0, 'g', 17)
                                                           .arg(r.alone, 0, 'g', 17)));
    }

    // Oversampled peaks are above the sample peak where the wave crests between samples, and
    // never below it.
    void readsAboveTheSamples()
    {
        const std::vector<float> square = signal("square", 1, 4000);
        TruePeakOversampler oversampler(1, 48000);
        oversampler.addFrames(square.data(), 4000);
        QVERIFY2(oversampler.peak() > 0.8 * 1.05, qPrintable(QString::number(oversampler.peak())));
        QCOMPARE(oversampler.factor(), 16);
    }

    // Within 0.1 dB of a 64x reference on what the BS.1770-4 example filter reads low: tones near
    // Nyquist, crests halfway between samples, clipped hits and bright noise, at every common rate
    // (the material band-limited to 0.45 fs, as far as the filter is flat).
    void readsTheReference_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");

        for (int rate : {44100, 48000, 88200, 96000, 192000})
            for (const char* kind : {"0.45 fs", "fs/4", "clipped drums", "band-limited drums", "bright noise"})
                QTest::addRow("%s, %d Hz", kind, rate) << QByteArray(kind) << rate << (rate == 48000 ? 2 : 1);
    }

    void readsTheReference()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, rate);
        QFETCH(int, channels);

        const TestSignals::Audio audio = TestSignals::material(kind, std::size_t(channels), rate);
        const double reference = TruePeakReference::truePeakDB(audio);
        TruePeakOversampler oversampler(audio.channels, rate);
        oversampler.addFrames(audio.samples.data(), audio.frames());
        const double ours = 20 * std::log10(oversampler.peak());
        QVERIFY2(std::abs(ours - reference) <= 0.1,
                 qPrintable(u"%1 dBTP against %2"_s.arg(ours, 0, 'f', 3).arg(reference, 0, 'f', 3)));
    }

    // Started at a floor under the peak it reads the very peak it reads from nothing, only skipping more; started
    // over the peak it stays at the floor, which says the peak lies somewhere under it.
    void startsAtAFloor_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<double>("floorUnderDB");
        for (const char* kind : {"clipped drums", "bright noise", "fs/4"}) {
            QTest::addRow("%s, 1 dB under", kind) << QByteArray(kind) << 1.0;
            QTest::addRow("%s, 12 dB under", kind) << QByteArray(kind) << 12.0;
            QTest::addRow("%s, 0.5 dB over", kind) << QByteArray(kind) << -0.5;
        }
    }
    void startsAtAFloor()
    {
        QFETCH(QByteArray, kind);
        QFETCH(double, floorUnderDB);
        const TestSignals::Audio audio = TestSignals::material(kind, 2, 48000);
        const double reference = TruePeakReference::truePeakDB(audio);
        TruePeakOversampler plain(audio.channels, audio.rate);
        plain.addFrames(audio.samples.data(), audio.frames());
        const float floor = float(std::pow(10.0, (reference - floorUnderDB) / 20));
        TruePeakOversampler floored(audio.channels, audio.rate);
        floored.startAt(floor);
        floored.addFrames(audio.samples.data(), audio.frames());
        QCOMPARE(floored.passedFloor(), floorUnderDB > 0);
        if (floorUnderDB > 0) {
            QCOMPARE(floored.peak(), plain.peak());
        } else {
            QCOMPARE(floored.peak(), double(floor));
        }
    }

    // A damaged sample must not hide the peak of the rest.
    void ignoresNaN()
    {
        std::vector<float> samples(3000, 0.25f);
        samples[1500] = std::numeric_limits<float>::quiet_NaN();
        samples[2000] = -0.5f;
        for (TruePeakKernel kernel : {TruePeakKernel::scalar, TruePeakKernel::sse2, TruePeakKernel::avx2}) {
            if (!truePeakKernelSupported(kernel))
                continue;
            TruePeakOversampler oversampler(1, 96000, kernel);
            oversampler.addFrames(samples.data(), samples.size());
            QVERIFY2(oversampler.peak() >= 0.5 && oversampler.peak() < 0.7,
                     qPrintable(QString::number(oversampler.peak())));
        }
    }
};

QTEST_GUILESS_MAIN(TestTruePeakOversampler)
#include "tst_truepeakoversampler.moc"
