#include "loudness/meter/KWeightingFilter.h"
#include "loudness/meter/LoudnessMeter.h"

#include <QTest>

#include <cmath>
#include <ebur128.h>
#include <limits>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Weights = std::vector<double>;
using Channels = std::vector<MeterChannel>;

// Pink-ish noise per channel in bursts of uneven length and level between pauses, so the gates,
// the maxima and the filters' decay into silence all have work.
std::vector<float> bursts(std::size_t channels, int rate, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 0.3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto frames = std::size_t(seconds * rate);
    std::vector<float> samples(frames * channels);
    std::vector<double> pink(channels, 0.0);
    double level = 1;
    double left = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        if (left <= 0) {
            left = (0.1 + 1.5 * uniform(random)) * rate;
            level = uniform(random) < 0.25 ? 0.0 : std::pow(10.0, -30 * uniform(random) / 20);
        }
        --left;
        for (std::size_t c = 0; c < channels; ++c) {
            pink[c] += (gauss(random) - pink[c]) * (0.05 + 0.1 * double(c % 3));
            samples[n * channels + c] = float(level * pink[c]);
        }
    }
    return samples;
}

int libraryChannel(MeterChannel channel)
{
    switch (channel) {
    case MeterChannel::front:
        return EBUR128_LEFT;
    case MeterChannel::surround:
        return EBUR128_LEFT_SURROUND;
    case MeterChannel::excluded:
        return EBUR128_UNUSED;
    case MeterChannel::dualMono:
        return EBUR128_DUAL_MONO;
    }
    return EBUR128_LEFT;
}

} // namespace

Q_DECLARE_METATYPE(Weights)
Q_DECLARE_METATYPE(Channels)

class TestKWeightingFilter : public QObject {
    Q_OBJECT

private slots:
    // The vector kernel against the scalar reference, whatever the channels and their weights.
    void kernelsAgree_data()
    {
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<int>("rate");

        QTest::newRow("mono") << Weights{1.0} << 44100;
        QTest::newRow("stereo") << Weights{1.0, 1.0} << 48000;
        QTest::newRow("5.1, the LFE left out") << Weights{1.0, 1.0, 1.0, 0.0, 1.41, 1.41} << 96000;
        QTest::newRow("7.1") << Weights{1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 1.41, 1.41} << 48000;
        QTest::newRow("11 channels, two passes") << Weights(11, 1.0) << 192000;
        QTest::newRow("dual mono") << Weights{2.0} << 8000;
    }

    void kernelsAgree()
    {
        QFETCH(Weights, weights);
        QFETCH(int, rate);

        const std::vector<float> samples = bursts(weights.size(), rate, 4, 3);
        const std::size_t frames = samples.size() / weights.size();
        KWeightingFilter scalar(weights, rate, KWeightingFilter::Kernel::scalar);
        KWeightingFilter pairs(weights, rate, KWeightingFilter::Kernel::pairs);
        // Uneven pieces: the state carries over from one call to the next.
        for (std::size_t at = 0, piece = 1; at < frames; at += piece, piece = piece * 3 % 5000 + 1) {
            const std::size_t count = std::min(piece, frames - at);
            const double expected = scalar.add(samples.data() + at * weights.size(), count);
            const double got = pairs.add(samples.data() + at * weights.size(), count);
            QVERIFY2(std::abs(got - expected) <= 1e-12 * std::abs(expected) + 1e-300,
                     qPrintable(QString::number(got - expected)));
        }
    }

    // The meter gives libebur128's own numbers on the same samples: the integrated loudness and
    // its relative gate, and the momentary and short-term loudness on every 100 ms step. Where a
    // tenth of the rate is not a whole number of frames, the step is libebur128's rounded one, so
    // its 400 ms and 3 s windows differ by a few frames there.
    void matchesLibebur128_data()
    {
        QTest::addColumn<Channels>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("windowTolerance"); // LU

        using M = MeterChannel;
        const Channels stereo{M::front, M::front};
        const Channels surround{M::front, M::front, M::front, M::excluded, M::surround, M::surround};
        QTest::newRow("stereo 44.1 kHz") << stereo << 44100 << 1e-6;
        QTest::newRow("stereo 48 kHz") << stereo << 48000 << 1e-6;
        QTest::newRow("5.1 96 kHz") << surround << 96000 << 1e-6;
        QTest::newRow("5.1 192 kHz") << surround << 192000 << 1e-6;
        QTest::newRow("dual mono 8 kHz") << Channels{M::dualMono} << 8000 << 1e-6;
        QTest::newRow("stereo 11025 Hz") << stereo << 11025 << 0.05;
    }

    void matchesLibebur128()
    {
        QFETCH(Channels, channels);
        QFETCH(int, rate);
        QFETCH(double, windowTolerance);

        const std::vector<float> samples = bursts(channels.size(), rate, 12, 5);
        const std::size_t frames = samples.size() / channels.size();
        LoudnessMeter meter(channels, rate);
        ebur128_state* state = ebur128_init(unsigned(channels.size()), unsigned(rate), EBUR128_MODE_I | EBUR128_MODE_S);
        QVERIFY(state);
        for (std::size_t c = 0; c < channels.size(); ++c)
            ebur128_set_channel(state, unsigned(c), libraryChannel(channels[c]));
        const std::size_t step = (std::size_t(rate) + 5) / 10;
        // Far under the absolute gate, where the filters decay into a pause, the two filter forms
        // round apart; nothing there counts.
        auto close = [](double a, double b, double tolerance) {
            return (a < -70 && b < -70) || std::abs(a - b) <= tolerance;
        };
        for (std::size_t at = 0; at < frames; at += step) {
            const std::size_t count = std::min(step, frames - at);
            meter.addFrames(samples.data() + at * channels.size(), count);
            ebur128_add_frames_float(state, samples.data() + at * channels.size(), count);
            if (count < step)
                break;
            double momentary = 0;
            double shortTerm = 0;
            ebur128_loudness_momentary(state, &momentary);
            ebur128_loudness_shortterm(state, &shortTerm);
            QVERIFY2(close(meter.momentaryLoudness(), momentary, windowTolerance),
                     qPrintable(u"M %1 vs %2 at %3"_s.arg(meter.momentaryLoudness()).arg(momentary).arg(at)));
            QVERIFY2(close(meter.shortTermLoudness(), shortTerm, windowTolerance),
                     qPrintable(u"S %1 vs %2 at %3"_s.arg(meter.shortTermLoudness()).arg(shortTerm).arg(at)));
        }
        double integrated = 0;
        double threshold = 0;
        QCOMPARE(ebur128_loudness_global(state, &integrated), int(EBUR128_SUCCESS));
        QCOMPARE(ebur128_relative_threshold(state, &threshold), int(EBUR128_SUCCESS));
        ebur128_destroy(&state);
        const MeterReading r = meter.reading();
        qInfo("I %.6f vs %.6f, threshold %.6f vs %.6f", r.integrated, integrated, r.relativeThreshold, threshold);
        QVERIFY2(close(r.integrated, integrated, 1e-6), qPrintable(QString::number(r.integrated - integrated)));
        QVERIFY2(close(r.relativeThreshold, threshold, 1e-6),
                 qPrintable(QString::number(r.relativeThreshold - threshold)));
    }
};

QTEST_GUILESS_MAIN(TestKWeightingFilter)
#include "tst_kweightingfilter.moc"
