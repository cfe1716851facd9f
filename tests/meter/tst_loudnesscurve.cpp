/*
 * Checks the short-term loudness curve that a LoudnessMeter builds, along with its loudness range
 * band. Tones at known levels are corrected by an offset measured at the same sample rate, so that
 * the curve can be held against round numbers. A point is expected per second at first; as the
 * curve grows, neighbouring buckets merge, and a bucket then keeps the lowest and highest value of
 * its seconds. The tests follow this from 100 seconds up to an hour, check the band's edges and
 * width, and take the curve through its byte form.
 */
#include "loudness/meter/LoudnessCurve.h"
#include "loudness/meter/LoudnessMeter.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Filled by position in the tests, the level first and then the duration.
struct Step {
    double lufs;
    double seconds;
};
using Steps = QList<Step>;

// A mono 1 kHz tone at about `lufs`; toneOffset() says how far off.
std::vector<float> tone(int rate, double seconds, double lufs)
{
    // A sine's mean square lies 3.01 dB under its peak, so the peak is raised by that much: -20
    // asks for an amplitude of about 0.141, whose mean square is 0.01.
    const double amplitude = std::pow(10.0, (lufs + 3.01) / 20.0);
    std::vector<float> samples(std::size_t(seconds * rate));
    // The phase starts at zero in each call. Steps that follow one another in these tests last
    // whole seconds and so hold whole cycles, which lets them join without a jump in the wave.
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = float(amplitude * std::sin(2 * std::numbers::pi * 1000 * double(n) / rate));
    return samples;
}

// The offset of the tone's measured loudness from the asked one, measured once per rate.
double toneOffset(int rate)
{
    // Five seconds give plenty of full blocks at one level, so gating removes nothing and the
    // reading is the tone's own loudness. If it reads -20.05, the offset is -0.05.
    const std::vector<float> samples = tone(rate, 5, -20);
    LoudnessMeter meter({MeterChannel::front}, rate);
    meter.addFrames(samples.data(), samples.size());
    return meter.reading().integrated + 20;
}

// Appends the steps to whatever the meter has already taken and returns the same meter, so a call
// can be chained. The offset is subtracted from the level asked for: an offset of -0.05 makes the
// tone 0.05 dB louder. One offset serves all levels because the meter's weighting is linear.
LoudnessMeter& feed(LoudnessMeter& meter, const Steps& steps)
{
    const int rate = int(meter.sampleRate());
    const double offset = toneOffset(rate);
    for (const Step& step : steps) {
        const std::vector<float> samples = tone(rate, step.seconds, step.lufs - offset);
        meter.addFrames(samples.data(), samples.size());
    }
    return meter;
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestLoudnessCurve : public QObject {
    Q_OBJECT

private slots:
    // Loud, a quiet minute, loud: the curve dips at the right seconds, to the right levels.
    void showsTheQuietMinute()
    {
        LoudnessMeter meter({MeterChannel::front}, 48000);
        feed(meter, {{-20, 20}, {-40, 60}, {-20, 20}});
        const LoudnessCurve curve = meter.curve();
        // A hundred points need no merging, so a bucket holds one value and its lowest and highest
        // are the same.
        QCOMPARE(curve.secondsPerBucket, 1u);
        QCOMPARE(curve.seconds, 100u);
        QCOMPARE(curve.minShortTerm, curve.maxShortTerm);
        const std::vector<float>& at = curve.maxShortTerm;
        QCOMPARE(at.size(), std::size_t(100));
        // Point k ends at second k + 1 and looks back 3 s.
        for (std::size_t k = 0; k < at.size(); ++k) {
            // Only windows lying wholly in one step are held to a level. k = 19 covers seconds 17
            // to 20 and is loud, k = 22 covers 20 to 23 and is quiet. 20, 21, 80 and 81 straddle a
            // change, while 0 and 1 have no full window yet.
            const bool loud = (k >= 2 && k <= 19) || k >= 82;
            const bool quiet = k >= 22 && k <= 79;
            if (loud || quiet)
                QVERIFY2(std::abs(at[k] - (loud ? -20 : -40)) <= 0.5, qPrintable(u"%1: %2"_s.arg(k).arg(at[k])));
        }
        const auto down =
            std::size_t(std::find_if(at.begin() + 2, at.end(), [](float v) { return v < -30; }) - at.begin());
        const auto up =
            std::size_t(std::find_if(at.begin() + 22, at.end(), [](float v) { return v > -30; }) - at.begin());
        // The window is all quiet from the end of second 23 on, and loud again within second 81.
        QVERIFY2(down >= 21 && down <= 23, qPrintable(QString::number(down)));
        QVERIFY2(up >= 79 && up <= 81, qPrintable(QString::number(up)));
        // The band's lower edge stays at -40 because the quiet minute survives the relative gate:
        // the mean is near -24, so the gate lies near -44.
        QVERIFY(std::abs(curve.momentaryMax + 20) <= 0.5);
        QVERIFY(std::abs(curve.rangeLow + 40) <= 0.1 && std::abs(curve.rangeHigh + 20) <= 0.1);
    }

    // The band's edges: known levels where they are known, and always the meter's loudness range apart.
    void rangeBand_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");

        // The outer steps take 12 of the 44 seconds each, so the 10th and the 95th percentile both
        // fall on them and not on the steps between.
        QTest::newRow("a staircase") << Steps{{-30, 12}, {-26, 10}, {-22, 10}, {-18, 12}} << -30.0 << -18.0;
        QTest::newRow("one level") << Steps{{-23, 10}} << -23.0 << -23.0;
        // The quiet step is more than 20 LU under the mean: gated away.
        QTest::newRow("under the relative gate") << Steps{{-14, 60}, {-50, 20}, {-20, 30}} << -20.0 << -14.0;
        // No 3 s window is ever full, so there is no value to rank and both edges are -inf.
        QTest::newRow("shorter than 3 s") << Steps{{-20, 2.9}} << -qInf() << -qInf();
    }

    void rangeBand()
    {
        QFETCH(Steps, steps);
        QFETCH(double, low);
        QFETCH(double, high);

        LoudnessMeter meter({MeterChannel::front}, 44100);
        const LoudnessCurve curve = feed(meter, steps).curve();
        const double range = meter.reading().loudnessRange;
        qInfo("band %.2f .. %.2f, loudness range %.2f", curve.rangeLow, curve.rangeHigh, range);
        // This case must leave early: the difference of two infinities is NaN, and the width check
        // at the end would fail on it.
        if (std::isinf(low)) {
            QCOMPARE(curve.rangeLow, low);
            QCOMPARE(curve.rangeHigh, high);
            return;
        }
        QVERIFY(std::abs(curve.rangeLow - low) <= 0.15 && std::abs(curve.rangeHigh - high) <= 0.15);
        // The width is held against the meter's own reading, more tightly than the edges are,
        // since an error of the tone's level shifts both edges alike and cancels out here.
        QVERIFY(std::abs((curve.rangeHigh - curve.rangeLow) - range) <= 0.1);
    }

    // On varied material the band is as wide as libebur128's loudness range.
    void rangeBandOnNoise()
    {
        std::mt19937 random(9);
        std::normal_distribution<double> gauss(0.0, 0.1);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        const int rate = 48000;
        std::vector<float> samples(std::size_t(40 * rate));
        double level = 1, left = 0;
        for (float& x : samples) {
            // The level is held for 0.5 to 3.5 s, partly shorter than the 3 s window, so many
            // windows mix several levels. It lies anywhere from 0 to -25 dB.
            if (left-- <= 0) {
                left = (0.5 + 3 * uniform(random)) * rate;
                level = std::pow(10.0, -25 * uniform(random) / 20);
            }
            x = float(level * gauss(random));
        }
        LoudnessMeter meter({MeterChannel::front}, rate);
        meter.addFrames(samples.data(), samples.size());
        const LoudnessCurve curve = meter.curve();
        const double range = meter.reading().loudnessRange;
        qInfo("band %.2f .. %.2f, loudness range %.2f", curve.rangeLow, curve.rangeHigh, range);
        // Makes sure the material really varies; with a range near zero the comparison below would
        // pass for almost any band.
        QVERIFY(range > 5);
        QVERIFY(std::abs((curve.rangeHigh - curve.rangeLow) - range) <= 0.1);
    }

    // Buckets merge pairwise into the lowest and highest of the seconds they cover.
    void mergesPairwise()
    {
        LoudnessCurve curve;
        std::vector<float> values;
        for (int i = 0; i < 5000; ++i) {
            // A -inf every 97 values stands for a silent second. It must become the lowest value
            // of its bucket and leave the highest to its neighbours. As 97 shares no factor with
            // 8, it turns up at changing places within the buckets.
            values.push_back(i % 97 == 0 ? -HUGE_VALF : float(-30 + 10 * std::sin(i * 0.37) + (i % 7)));
            curve.append(values.back());
            // Checked after each append, so merging has to be finished by the time append()
            // returns.
            QVERIFY(curve.minShortTerm.size() <= LoudnessCurve::maxBuckets);
        }
        // Bucket widths double: at 4 seconds 5000 values would need 1250 buckets, at 8 they fill
        // exactly 625.
        QCOMPARE(curve.secondsPerBucket, 8u);
        QCOMPARE(curve.minShortTerm.size(), std::size_t(625));
        for (std::size_t k = 0; k < curve.minShortTerm.size(); ++k) {
            const auto first = values.begin() + std::ptrdiff_t(k * 8);
            const auto last = values.begin() + std::ptrdiff_t(std::min(values.size(), (k + 1) * 8));
            QCOMPARE(curve.minShortTerm[k], *std::min_element(first, last));
            QCOMPARE(curve.maxShortTerm[k], *std::max_element(first, last));
        }
    }

    // An hour, fed as one minute over and over, stays within the bound and keeps its shape.
    void anHourStaysBounded()
    {
        // The low rate keeps an hour of audio cheap. At 8000 Hz a cycle is exactly 8 samples, so
        // the repeated minute joins up with itself.
        const int rate = 8000;
        const double offset = toneOffset(rate);
        std::vector<float> minute = tone(rate, 30, -20 - offset);
        const std::vector<float> quiet = tone(rate, 30, -30 - offset);
        minute.insert(minute.end(), quiet.begin(), quiet.end());
        LoudnessMeter meter({MeterChannel::front}, rate);
        for (int i = 0; i < 60; ++i)
            meter.addFrames(minute.data(), minute.size());
        const LoudnessCurve curve = meter.curve();
        QCOMPARE(curve.seconds, 3600u);
        // 3600 seconds end up in 900 buckets of 4, after two rounds of merging.
        QCOMPARE(curve.secondsPerBucket, 4u);
        QCOMPARE(curve.minShortTerm.size(), std::size_t(900));
        QVERIFY2(curve.byteSize() <= 16384, qPrintable(QString::number(curve.byteSize())));
        const std::vector<std::uint8_t> bytes = curve.toBytes();
        QVERIFY2(bytes.size() <= 16384, qPrintable(QString::number(bytes.size())));
        QCOMPARE(LoudnessCurve::fromBytes(bytes), std::optional(curve));
        QVERIFY(!LoudnessCurve::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 4)));

        // A window ending at second e covers e - 3 .. e; loud in the first half of each minute.
        auto side = [](int end) {
            // Returns 0 for a window that mixes both levels. An end of 30 gives 27 to 30 and -20,
            // 31 gives 28 to 31 and 0, 33 gives 30 to 33 and -30. An end below 3 would make the
            // remainder negative, so callers must stay above that.
            const int from = (end - 3) % 60;
            const int to = from + 3;
            return to <= 30 ? -20 : from >= 30 && to <= 60 ? -30 : 0;
        };
        // Starts at 1 because bucket 0 includes seconds 1 and 2, before the first full window.
        for (std::size_t k = 1; k < curve.minShortTerm.size(); ++k) {
            // Bucket k holds the windows ending at 4k + 1 to 4k + 4, and one level is expected
            // only if all four agree. k = 7 spans ends 29 to 32 and is mixed, k = 8 spans 33 to 36
            // and is quiet throughout.
            int expected = side(int(4 * k + 1));
            for (int e = int(4 * k + 2); e <= int(4 * k + 4); ++e)
                if (side(e) != expected)
                    expected = 0;
            const float low = curve.minShortTerm[k];
            const float high = curve.maxShortTerm[k];
            const QByteArray where =
                QByteArray::number(qulonglong(k)) + ": " + QByteArray::number(low) + " .. " + QByteArray::number(high);
            // A mixed bucket must stay between the two levels and still show a spread of more than
            // 1, which would be lost if merging averaged the values.
            if (expected != 0)
                QVERIFY2(std::abs(low - expected) <= 0.5 && std::abs(high - expected) <= 0.5, where);
            else
                QVERIFY2(low >= -30.5 && high <= -19.5 && high - low > 1, where);
        }
    }
};

QTEST_GUILESS_MAIN(TestLoudnessCurve)
#include "tst_loudnesscurve.moc"
