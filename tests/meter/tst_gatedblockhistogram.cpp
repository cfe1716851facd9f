/*
 * Checks the block histogram that a LoudnessMeter hands out, with libebur128 as the reference.
 * Synthetic tracks are first scaled to a wanted loudness, then fed in parallel to a meter and to
 * an ebur128 state. A track's histogram must reproduce the meter's own integrated loudness, and
 * the histograms of all tracks together must give the album loudness that libebur128 finds by
 * gating its states jointly, both within 0.01. The remaining tests cover the byte form, which must
 * restore an equal histogram or be refused, the 16384-byte bound, and empty or silent input.
 */
#include "loudness/meter/GatedBlockHistogram.h"
#include "loudness/meter/LoudnessMeter.h"

#include <QTest>

#include <cmath>
#include <ebur128.h>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t channels = 2;

// Deterministic material at about `lufs`: a steady tone, pink-ish noise, or noise bursts of
// uneven length and level between silences.
std::vector<float> track(const QByteArray& kind, int rate, double seconds, double lufs, unsigned seed)
{
    // One seed repeats the same samples from run to run with the same standard library; the
    // algorithm behind normal_distribution is not fixed by the C++ standard, so the exact noise
    // may differ between libraries.
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto frames = std::size_t(seconds * rate);
    std::vector<float> samples(frames * channels);
    double pink = 0, level = 1, left = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        double x = 0;
        if (kind == "tone") {
            x = std::sin(2 * std::numbers::pi * 1000 * double(n) / rate);
        } else {
            // A leaky average: each frame moves a tenth of the way towards a fresh Gaussian value,
            // which favours low frequencies. It also runs on during pauses, so the noise does not
            // start afresh after one.
            pink += (gauss(random) - pink) * 0.1;
            x = pink;
            if (kind == "bursts") {
                // The counter is in frames and starts at 0, so the first frame already draws a
                // length and level. At 48 kHz a draw lasts between 4800 and 57600 frames.
                if (left <= 0) {
                    // A burst of 0.1 to 1.2 s somewhere within 18 dB, or a pause.
                    left = (0.1 + 1.1 * uniform(random)) * rate;
                    // Three draws in ten are pauses of exact zeros. Otherwise the level lies
                    // between 0 and -18 dB; a draw of 0.5 gives -9 dB, a factor of about 0.35.
                    level = uniform(random) < 0.3 ? 0.0 : std::pow(10.0, -18 * uniform(random) / 20);
                }
                --left;
                x *= level;
            }
        }
        // The second channel is about 3 dB lower, so a mix-up of channels or a lost channel would
        // change the loudness.
        for (std::size_t c = 0; c < channels; ++c)
            samples[n * channels + c] = float(x * (c == 0 ? 1.0 : 0.7));
    }
    // The raw material is measured once and then scaled by the difference in decibels: if it reads
    // -26 and -20 is asked, the gain is 6 dB, close to a factor of 2. The result is only about
    // right because the absolute gate does not move with the gain. The material must not be wholly
    // silent, as its loudness would then be -inf.
    LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, rate);
    meter.addFrames(samples.data(), frames);
    const auto gain = float(std::pow(10.0, (lufs - meter.reading().integrated) / 20));
    for (float& s : samples)
        s *= gain;
    return samples;
}

// The rows below fill this by position as kind, loudness, seconds, whereas track() takes the
// seconds before the loudness.
struct Track {
    QByteArray kind;
    double lufs;
    double seconds;
};

} // namespace

Q_DECLARE_METATYPE(QList<Track>)

class TestGatedBlockHistogram : public QObject {
    Q_OBJECT

private slots:
    // Album loudness from the histograms against libebur128 gating all tracks' blocks together,
    // and each track's own loudness against its reading.
    void matchesLibebur128_data()
    {
        QTest::addColumn<QList<Track>>("tracks");
        QTest::addColumn<int>("rate");

        QTest::newRow("tones at -30, -20, -25")
            << QList<Track>{{"tone", -30, 6}, {"tone", -20, 4}, {"tone", -25, 5}} << 48000;
        QTest::newRow("noise at -30, -20, -25")
            << QList<Track>{{"noise", -30, 7}, {"noise", -20, 3}, {"noise", -25, 5}} << 44100;
        // The album's relative gate falls inside the quiet tracks' spread of block loudness.
        QTest::newRow("bursts at -20 with noise at -30 and -31")
            << QList<Track>{{"bursts", -20, 12}, {"noise", -30, 6}, {"noise", -31, 6}} << 48000;
        QTest::newRow("bursts at -30 and -24, tone at -25")
            << QList<Track>{{"bursts", -30, 10}, {"bursts", -24, 9}, {"tone", -25, 3}} << 44100;
        QTest::newRow("two: noise at -20, bursts at -25")
            << QList<Track>{{"noise", -20, 5}, {"bursts", -25, 8}} << 48000;
        // libebur128's 100 ms step is 1103 frames here, not a tenth of the rate.
        QTest::newRow("11025 Hz: bursts at -22, noise at -28")
            << QList<Track>{{"bursts", -22, 9}, {"noise", -28, 5}} << 11025;
    }

    void matchesLibebur128()
    {
        // The histograms and the ebur128 states are collected in step, one of each per track, and
        // joined only after the loop.
        QFETCH(QList<Track>, tracks);
        QFETCH(int, rate);

        std::vector<GatedBlockHistogram> histograms;
        std::vector<ebur128_state*> states;
        unsigned seed = 1;
        for (const Track& t : tracks) {
            // A new seed per track keeps two noise tracks in one row from being the same noise at
            // two levels.
            const std::vector<float> samples = track(t.kind, rate, t.seconds, t.lufs, seed++);
            const std::size_t frames = samples.size() / channels;
            LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, rate);
            // Uneven pieces: the blocks must not depend on how the frames arrive.
            for (std::size_t at = 0; at < frames; at += 3001)
                meter.addFrames(samples.data() + at * channels, std::min<std::size_t>(3001, frames - at));
            ebur128_state* state = ebur128_init(channels, unsigned(rate), EBUR128_MODE_I);
            ebur128_add_frames_float(state, samples.data(), frames);
            // The state stays open after its track, because the joint gating below reads the
            // blocks of all the states at once.
            states.push_back(state);

            const GatedBlockHistogram histogram = meter.blockHistogram();
            const double own = meter.reading().integrated;
            QVERIFY2(std::abs(histogram.integrated() - own) <= 0.01,
                     qPrintable(u"track %1 vs %2"_s.arg(histogram.integrated()).arg(own)));
            QVERIFY(histogram.byteSize() <= 16384 && histogram.toBytes().size() <= 16384);
            // Every block but the silent ones: one per 100 ms from 400 ms on.
            const auto blocks = std::uint64_t(frames / ((std::size_t(rate) + 5) / 10) - 3);
            // Adding 5 before the division rounds the step to the nearest frame: 11025 Hz gives
            // 1103. The first block needs four steps, hence the 3 taken off: 6 s at 48 kHz are 60
            // steps and 57 blocks. For bursts the number of silent blocks depends on the random
            // pauses, so only an upper limit is tested.
            QVERIFY(t.kind == "bursts" ? histogram.blockCount() < blocks : histogram.blockCount() == blocks);
            histograms.push_back(histogram);
        }
        double expected = 0;
        QCOMPARE(ebur128_loudness_global_multiple(states.data(), states.size(), &expected), int(EBUR128_SUCCESS));
        // ebur128_destroy takes the address of the pointer and sets it to null, so the loop goes
        // by reference.
        for (ebur128_state*& state : states)
            ebur128_destroy(&state);

        const double album = albumIntegratedLoudness(histograms);
        qInfo("album %.4f LUFS, libebur128 %.4f LUFS", album, expected);
        QVERIFY2(std::abs(album - expected) <= 0.01, qPrintable(QString::number(album - expected)));
    }

    // The bytes carry the histogram whole; anything else is refused.
    void roundTripsThroughBytes()
    {
        const std::vector<float> samples = track("bursts", 48000, 10, -23, 3);
        LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, 48000);
        meter.addFrames(samples.data(), samples.size() / channels);
        const GatedBlockHistogram histogram = meter.blockHistogram();
        // Guards the steps below: with few bins the round trip would prove little, and the test
        // for a repeated index needs at least two.
        QVERIFY(histogram.bins().size() > 20);
        const std::vector<std::uint8_t> bytes = histogram.toBytes();
        // Three bytes come first, then 14 for each bin, so 21 bins take 297 bytes. By this sum up
        // to 1170 bins fit into 16384 bytes.
        QCOMPARE(bytes.size(), 3 + 14 * histogram.bins().size());
        QCOMPARE(GatedBlockHistogram::fromBytes(bytes), std::optional(histogram));

        std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 1);
        QVERIFY(!GatedBlockHistogram::fromBytes(truncated));
        std::vector<std::uint8_t> longer = bytes;
        longer.push_back(0);
        QVERIFY(!GatedBlockHistogram::fromBytes(longer));
        // The first bin's two index bytes are copied over those of the second, at offset 17. The
        // length stays right, so refusing this takes a look at the indices and not just at the
        // size.
        std::vector<std::uint8_t> unordered = bytes;
        std::copy(bytes.begin() + 3, bytes.begin() + 5, unordered.begin() + 3 + 14); // two bins with one index
        QVERIFY(!GatedBlockHistogram::fromBytes(unordered));
        QVERIFY(!GatedBlockHistogram::fromBytes({}));
    }

    // Every bin filled at once still fits the bound; nothing measured is -inf.
    void boundedAndEmpty()
    {
        // The argument of add() is a power, so the loop inverts loudness = -0.691 + 10
        // log10(power). It climbs from -75 in steps of 0.05, passing -70 at i = 100, and thus
        // starts below the absolute gate.
        GatedBlockHistogram histogram;
        for (int i = 0; i < 2 * int(GatedBlockHistogram::binCount) + 300; ++i)
            histogram.add(std::pow(10.0, (-75.0 + 0.05 * i + 0.691) / 10.0));
        // This power is about 59 LUFS. The bin count checked next must still equal binCount, so
        // such a value may neither add a bin nor fall outside the array.
        histogram.add(1e6); // far over full scale: the top bin
        QCOMPARE(histogram.bins().size(), GatedBlockHistogram::binCount);
        QVERIFY(GatedBlockHistogram(histogram).byteSize() <= 16384);
        QVERIFY(histogram.toBytes().size() <= 16384);

        const double minusInfinity = -std::numeric_limits<double>::infinity();
        QCOMPARE(GatedBlockHistogram().integrated(), minusInfinity);
        QCOMPARE(albumIntegratedLoudness({}), minusInfinity);
        // One second is long enough for seven blocks, so the empty histogram comes from gating the
        // silence and not from input that is too short.
        LoudnessMeter silence({MeterChannel::front}, 48000);
        const std::vector<float> zeros(48000);
        silence.addFrames(zeros.data(), zeros.size());
        QCOMPARE(silence.blockHistogram().bins().size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestGatedBlockHistogram)
#include "tst_gatedblockhistogram.moc"
