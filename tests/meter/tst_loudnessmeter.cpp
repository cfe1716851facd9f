#include "AudioFixtures.h"

#include "loudness/meter/LoudnessMeter.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// One stretch of a 1 kHz sine at a peak level; -inf is digital silence.
struct Step {
    // A peak level, not a loudness: a sine at -23 dBFS in both channels of a stereo pair reads
    // about -23 LUFS, while in a single front channel it reads 3 lower.
    double dbfs;
    double seconds;
};
using Steps = QList<Step>;
using Channels = std::vector<MeterChannel>;
using Levels = std::vector<double>; // per channel, added to each step's level

double amplitude(double dbfs)
{
    // -inf becomes an exact zero, and -20 becomes 0.1. A channel level added to a silent step
    // leaves it at -inf, so silence stays silent in all channels.
    return std::isinf(dbfs) && dbfs < 0 ? 0.0 : std::pow(10.0, dbfs / 20.0);
}

// Feeds the steps through a meter in 4800-frame pieces. 10 ms hold a whole number of 1 kHz cycles
// at every rate used here, so one table of them gives the exact wave.
LoudnessMeter& feedTone(LoudnessMeter& meter, const Levels& levels, const Steps& steps)
{
    const auto rate = std::size_t(meter.sampleRate());
    const std::size_t channels = meter.channelCount();
    // The table holds ten cycles: 480 samples at 48 kHz, 441 at 44.1 kHz. Reading it modulo its
    // length saves a sine call per sample and builds up no phase error.
    std::vector<double> cycle(rate / 100);
    for (std::size_t n = 0; n < cycle.size(); ++n)
        cycle[n] = std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / double(rate));
    std::vector<float> piece(4800 * channels);
    // Counts frames across all the steps, so the phase runs on and only the level changes at a
    // step.
    std::size_t n = 0;
    for (const Step& step : steps) {
        // One gain per channel, so levels needs an entry for each channel of the meter.
        std::vector<double> gains;
        for (double level : levels)
            gains.push_back(amplitude(step.dbfs + level));
        // Rounded and not cut off, since a product such as 20.1 times 44100 need not come out as a
        // whole number in binary.
        auto remaining = std::size_t(std::llround(step.seconds * double(rate)));
        while (remaining > 0) {
            // The last piece of a step may be shorter. At 48 kHz, 0.39 s are 18720 frames, that is
            // three pieces of 4800 and one of 4320.
            const std::size_t frames = std::min<std::size_t>(remaining, 4800);
            for (std::size_t f = 0; f < frames; ++f, ++n)
                for (std::size_t c = 0; c < channels; ++c)
                    piece[f * channels + c] = float(gains[c] * cycle[n % cycle.size()]);
            meter.addFrames(piece.data(), frames);
            remaining -= frames;
        }
    }
    return meter;
}

// The same steps as one buffer of interleaved frames, every channel alike.
std::vector<float> toneSamples(std::size_t channels, int rate, const Steps& steps)
{
    std::vector<float> samples;
    // As in feedTone(), the frame count runs on through the steps, which keeps the wave's phase
    // unbroken.
    std::size_t n = 0;
    for (const Step& step : steps) {
        const double gain = amplitude(step.dbfs);
        const auto frames = std::size_t(std::llround(step.seconds * rate));
        for (std::size_t f = 0; f < frames; ++f, ++n)
            samples.insert(samples.end(), channels,
                           float(gain * std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / double(rate))));
    }
    return samples;
}

MeterReading toneReading(const Channels& channels, const Levels& levels, int rate, const Steps& steps)
{
    LoudnessMeter meter(channels, rate);
    return feedTone(meter, levels, steps).reading();
}

// The tolerance has two sides because the true peak is allowed to fall further below its target
// (0.4) than above it (0.2). An infinite target is met only by the same infinity, and a NaN value
// fails in either branch.
bool near(double value, double expected, double below, double above)
{
    if (std::isinf(expected))
        return value == expected;
    return value >= expected - below && value <= expected + above;
}

// Used as the failure message, so that a failed check shows the whole reading and not just the
// figure that was off.
QByteArray describe(const MeterReading& r)
{
    return QByteArray("I ") + QByteArray::number(r.integrated, 'f', 3) + " LRA " +
           QByteArray::number(r.loudnessRange, 'f', 3) + " threshold " +
           QByteArray::number(r.relativeThreshold, 'f', 3) + " TP " + QByteArray::number(r.truePeak, 'f', 3);
}

struct Layout {
    QString name;
    Channels channels;
};

// Maps a name to the channel roles in the order in which ffmpeg interleaves that layout; a changed
// order would give the weights to the wrong channels. Names other than the first three fall
// through to 7.1.
Layout layoutNamed(const QString& name)
{
    using M = MeterChannel;
    if (name == "mono"_L1)
        return {name, {M::front}};
    if (name == "stereo"_L1)
        return {name, {M::front, M::front}};
    if (name == "5.1"_L1) // FL FR FC LFE BL BR
        return {name, {M::front, M::front, M::front, M::excluded, M::surround, M::surround}};
    // 7.1: FL FR FC LFE BL BR SL SR
    return {name, {M::front, M::front, M::front, M::excluded, M::surround, M::surround, M::surround, M::surround}};
}

// Independent pink noise per channel, as a lavfi graph ending in one stream of `layout`.
QString noiseGraph(const Layout& layout, int rate, double seconds, double level)
{
    // For stereo this yields two labelled sources followed by
    // "[n0][n1]join=inputs=2:channel_layout=stereo". The seed is the channel number plus one,
    // which makes the channels differ from each other yet repeat from run to run.
    QString graph;
    const auto channels = int(layout.channels.size());
    for (int c = 0; c < channels; ++c)
        graph += u"anoisesrc=r=%1:d=%2:c=pink:a=%3:seed=%4[n%5];"_s.arg(rate).arg(seconds).arg(level).arg(c + 1).arg(c);
    for (int c = 0; c < channels; ++c)
        graph += u"[n%1]"_s.arg(c);
    return graph + u"join=inputs=%1:channel_layout=%2"_s.arg(channels).arg(layout.name);
}

// One aevalsrc expression per channel; %1 stands for the channel number.
QString perChannel(const Layout& layout, const QString& expression)
{
    // aevalsrc separates the channels' expressions by a bar: "sin(t+%1)" becomes
    // "sin(t+0)|sin(t+1)" for stereo. The expression is copied first because replace() edits in
    // place.
    QStringList expressions;
    for (std::size_t c = 0; c < layout.channels.size(); ++c)
        expressions << QString(expression).replace("%1"_L1, QString::number(c));
    return expressions.join(u'|');
}

// Picks the graph by name; whatever is neither noise nor speech becomes music. The result is left
// open at its end, so the caller can append further filters.
QString materialGraph(const QString& material, const Layout& layout, int rate)
{
    const double seconds = 3;
    if (material == "noise"_L1)
        return noiseGraph(layout, rate, seconds, 0.3);
    if (material == "speech"_L1) {
        // Syllables at about 4 Hz in phrases with pauses, band-limited like a voice.
        const QString envelope = perChannel(layout, u"0.5*(1+sin(2*PI*4*t+%1))*gt(sin(2*PI*0.37*t+1),-0.2)"_s);
        // The noise is multiplied by the envelope and only then filtered. perChannel() has already
        // replaced the envelope's own %1, so the later arg() calls find nothing in it to fill by
        // mistake.
        return noiseGraph(layout, rate, seconds, 0.6) +
               u"[noise];aevalsrc=exprs='%1':s=%2:d=%3:c=%4[envelope];"
               u"[noise][envelope]amultiply,highpass=f=120,lowpass=f=4000"_s.arg(envelope)
                   .arg(rate)
                   .arg(seconds)
                   .arg(layout.name);
    }
    // Music: a slowly swelling chord per channel and a struck bell partial whose restarts click.
    const QString music = perChannel(
        layout, u"(0.22*sin(2*PI*220*(1+%1/8)*t)+0.14*sin(2*PI*277.2*(1+%1/8)*t)+0.09*sin(2*PI*329.6*(1+%1/8)*t))"
                u"*(0.65+0.35*sin(2*PI*0.5*t+%1))+0.12*sin(2*PI*3520*t)*exp(-6*mod(t+0.1*%1,0.5))"_s);
    // The channel number detunes the chord by an eighth per channel, so that 220 Hz becomes 247.5
    // in channel 1, and moves the bell's restart by 0.1 s. The channels thus differ in pitch and
    // timing.
    return u"aevalsrc=exprs='%1':s=%2:d=%3:c=%4"_s.arg(music).arg(rate).arg(seconds).arg(layout.name);
}

struct FFmpegSummary {
    double integrated = 0;
    double truePeak = 0;
    double range = 0;
};

// Reads the three figures from the summary at the end of an ebur128 log. Gives nothing if the
// summary or one of the figures is missing, so a run that broke off cannot pass as a measurement
// of zero.
std::optional<FFmpegSummary> summaryOf(const QString& log)
{
    const qsizetype start = log.lastIndexOf("Summary:"_L1);
    if (start < 0)
        return std::nullopt;
    static const QRegularExpression integrated(uR"(\bI:\s+(-?[0-9.]+|-inf) LUFS)"_s);
    static const QRegularExpression peak(uR"(\bPeak:\s+(-?[0-9.]+|-inf) dBFS)"_s);
    static const QRegularExpression range(uR"(\bLRA:\s+(-?[0-9.]+) LU)"_s);
    const auto i = integrated.match(log, start);
    const auto tp = peak.match(log, start);
    const auto lra = range.match(log, start);
    if (!i.hasMatch() || !tp.hasMatch() || !lra.hasMatch())
        return std::nullopt;
    // Digital silence is printed as -inf. Only the loudness and the peak go through this; the
    // pattern for the range accepts plain numbers alone.
    auto decibels = [](const QString& text) { return text == "-inf"_L1 ? minusInfinity : text.toDouble(); };
    return FFmpegSummary{decibels(i.captured(1)), decibels(tp.captured(1)), lra.captured(1).toDouble()};
}

} // namespace

// These stand outside the unnamed namespace because the macro specialises a Qt template, which has
// to happen at global scope.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Channels)
Q_DECLARE_METATYPE(Levels)

class TestLoudnessMeter : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other tests and points the standard paths to test locations, away from the
    // user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // EBU Tech 3341 (integrated) and Tech 3342 (loudness range) minimum-requirement signals:
    // stereo 1 kHz sines, levels in dBFS peak per channel.
    void ebuCases_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<double>("integrated"); // NaN: not stated by the case
        QTest::addColumn<double>("range");

        // NaN marks a figure that the case leaves open. It has to be recognised with isnan, as it
        // does not compare equal even to itself.
        const double none = std::numeric_limits<double>::quiet_NaN();
        for (int rate : {48000, 44100}) {
            // The return type is spelled out because the lambda must hand back the reference that
            // the following << operators fill.
            auto row = [rate](const char* name) -> QTestData& { return QTest::addRow("%s @ %d Hz", name, rate); };
            row("3341-1 -23 dBFS") << rate << Steps{{-23, 20}} << -23.0 << none;
            row("3341-2 -33 dBFS") << rate << Steps{{-33, 20}} << -33.0 << none;
            // The mean before relative gating is about -24.2, which puts the gate near -34.2. The
            // ends at -36 fall out, and only the middle at -23 counts.
            row("3341-3 quiet ends below the relative gate")
                << rate << Steps{{-36, 10}, {-23, 60}, {-36, 10}} << -23.0 << none;
            // The ends at -72 are under the absolute gate of -70, so they must not even lower the
            // mean from which the relative gate is derived.
            row("3341-4 ends below the absolute gate")
                << rate << Steps{{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}} << -23.0 << none;
            // Here all of the signal counts, and the powers average out: 40 s at -26 and 20.1 s at
            // -20 give -23.0, hence the odd tenth of a second.
            row("3341-5 louder middle") << rate << Steps{{-26, 20}, {-20, 20.1}, {-26, 20}} << -23.0 << none;
            row("3342-1 10 LU step") << rate << Steps{{-20, 20}, {-30, 20}} << none << 10.0;
            row("3342-2 5 LU step") << rate << Steps{{-20, 20}, {-15, 20}} << none << 5.0;
            row("3342-3 20 LU step") << rate << Steps{{-40, 20}, {-20, 20}} << none << 20.0;
            // The mean is near -26.7 and the range's gate 20 below it, so the stretches at -50
            // drop out and the range runs from -35 to -20.
            row("3342-4 up and down") << rate << Steps{{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}} << none
                                      << 15.0;
        }
    }

    void ebuCases()
    {
        QFETCH(int, rate);
        QFETCH(Steps, steps);
        QFETCH(double, integrated);
        QFETCH(double, range);

        const MeterReading r = toneReading({MeterChannel::front, MeterChannel::front}, {0, 0}, rate, steps);
        // Both channels play at the step's own level, so the true peak expected is that of the
        // loudest step.
        double loudest = minusInfinity;
        for (const Step& step : steps)
            loudest = std::max(loudest, step.dbfs);
        const QByteArray got = describe(r);
        if (!std::isnan(integrated))
            QVERIFY2(near(r.integrated, integrated, 0.1, 0.1), got);
        if (!std::isnan(range))
            QVERIFY2(near(r.loudnessRange, range, 1.0, 1.0), got);
        QVERIFY2(near(r.truePeak, loudest, 0.4, 0.2), got);
    }

    // EBU Tech 3341's momentary and short-term cases (9 to 12), read on every 100 ms step: a
    // window over one period of a repeated pattern reads the same everywhere, and the maximum of
    // bursts set off the 100 ms grid is within what a 10 Hz reading can miss (50 ms of 3 s).
    void ebuWindowCases_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QByteArray>("reading"); // "M", "S" (every step from `from` on), "maxS"
        QTest::addColumn<double>("from");        // seconds
        QTest::addColumn<double>("expected");    // LUFS

        auto repeated = [](const Steps& pattern, int times) {
            Steps steps;
            for (int i = 0; i < times; ++i)
                steps += pattern;
            return steps;
        };
        // 3 s bursts, each after a pause 10 ms longer than the last, each `rise` dB over the last.
        auto bursts = [](double first, int count, double rise) {
            Steps steps;
            for (int i = 0; i < count; ++i)
                steps << Step{minusInfinity, 1.0 + 0.01 * (i + 1)} << Step{first + rise * i, 3};
            return steps;
        };
        for (int rate : {48000, 44100}) {
            auto row = [rate](const char* name) -> QTestData& { return QTest::addRow("%s @ %d Hz", name, rate); };
            row("3341-9 short-term steady")
                << rate << repeated({{-20, 1.34}, {-30, 1.66}}, 5) << "S"_ba << 3.0 << -23.0;
            row("3341-10 short-term maximum of offset bursts")
                << rate << bursts(-23, 10, 0) << "maxS"_ba << 0.0 << -23.0;
            row("3341-11 short-term maximum of rising bursts")
                << rate << bursts(-38, 20, 1) << "maxS"_ba << 0.0 << -19.0;
            row("3341-12 momentary steady")
                << rate << repeated({{-20, 0.18}, {-30, 0.22}}, 25) << "M"_ba << 1.0 << -23.0;
        }
    }

    void ebuWindowCases()
    {
        QFETCH(int, rate);
        QFETCH(Steps, steps);
        QFETCH(QByteArray, reading);
        QFETCH(double, from);
        QFETCH(double, expected);

        const std::vector<float> samples = toneSamples(2, rate, steps);
        LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, rate);
        const auto step = std::size_t(rate / 10);
        std::size_t checked = 0;
        for (std::size_t at = 0; at + step <= samples.size() / 2; at += step) {
            meter.addFrames(samples.data() + 2 * at, step);
            if (reading == "maxS" || double(at + step) < from * rate)
                continue;
            const double value = reading == "M" ? meter.momentaryLoudness() : meter.shortTermLoudness();
            QVERIFY2(near(value, expected, 0.1, 0.1),
                     qPrintable(u"%1 %2 LUFS at %3 s"_s.arg(QString::fromLatin1(reading))
                                    .arg(value)
                                    .arg(double(at + step) / rate)));
            ++checked;
        }
        if (reading == "maxS")
            QVERIFY2(near(meter.reading().shortTermMax, expected, 0.1, 0.1), describe(meter.reading()));
        else
            QVERIFY(checked > 0);
    }

    // EBU Tech 3341's momentary maxima (13 and 14): 0.4 s bursts of a stereo 1 kHz sine in silence.
    // Case 13 asks for -23 LUFS from a -23 dBFS burst wherever it starts; its bursts are set here in
    // 5 ms steps across the 100 ms grid, where a 10 Hz reading misses up to 50 ms of the 400 and reads
    // 0.6 LU low. Case 14's bursts rise 1 dB every 800 ms from -38 dBFS, each the new maximum.
    void ebuMomentaryMaxCases_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<double>("lead");   // seconds before the first period
        QTest::addColumn<double>("period"); // seconds: the maximum so far is read at the end of each
        QTest::addColumn<double>("first");  // LUFS expected after the first period
        QTest::addColumn<double>("rise");   // LU per period

        for (int rate : {48000, 44100}) {
            for (int offset = 0; offset < 100; offset += 5) {
                QTest::addRow("3341-13 burst %d ms off the grid @ %d Hz", offset, rate)
                    << rate << Steps{{minusInfinity, 1.0 + offset / 1000.0}, {-23, 0.4}, {minusInfinity, 1}} << 0.0
                    << 2.4 + offset / 1000.0 << -23.0 << 0.0;
            }
            // A 45 ms lead-in keeps every burst off the 100 ms grid.
            Steps rising{{minusInfinity, 0.045}};
            for (int i = 0; i < 20; ++i)
                rising << Step{minusInfinity, 0.4} << Step{-38.0 + i, 0.4};
            QTest::addRow("3341-14 rising bursts @ %d Hz", rate) << rate << rising << 0.045 << 0.8 << -38.0 << 1.0;
        }
    }

    void ebuMomentaryMaxCases()
    {
        QFETCH(int, rate);
        QFETCH(Steps, steps);
        QFETCH(double, lead);
        QFETCH(double, period);
        QFETCH(double, first);
        QFETCH(double, rise);

        const std::vector<float> samples = toneSamples(2, rate, steps);
        LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, rate);
        const std::size_t total = samples.size() / 2;
        std::size_t fed = 0;
        for (int k = 0; fed < total; ++k) {
            const auto end = std::min(total, std::size_t(std::llround((lead + period * (k + 1)) * rate)));
            meter.addFrames(samples.data() + 2 * fed, end - fed);
            fed = end;
            const double expected = first + rise * k;
            QVERIFY2(near(meter.reading().momentaryMax, expected, 0.1, 0.1),
                     qPrintable(u"maximum %1 LUFS after %2 s, expected %3"_s.arg(meter.reading().momentaryMax)
                                    .arg(double(fed) / rate)
                                    .arg(expected)));
        }
    }

    // Peaks between samples, in the manner of Tech 3341's true-peak cases: a sine of amplitude 0.5
    // whose samples miss its crests.
    void interSamplePeaks_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("cyclesPerSample");
        QTest::addColumn<double>("phaseDegrees");
        QTest::addColumn<double>("truePeak");

        // The crest is -6.02 dBFS, but the samples reach only -9.03 at fs/4, -7.27 at fs/6 and
        // -6.70 at fs/8. All of these lie below the lower limit of -6.42, so a plain sample peak
        // fails in these rows.
        const double crest = 20 * std::log10(0.5);
        QTest::newRow("fs/4 at 45 degrees, 48 kHz") << 48000 << 0.25 << 45.0 << crest;
        QTest::newRow("fs/6 at 0 degrees, 48 kHz") << 48000 << 1.0 / 6 << 0.0 << crest;
        QTest::newRow("fs/8 at 22.5 degrees, 48 kHz") << 48000 << 0.125 << 22.5 << crest;
        QTest::newRow("fs/4 at 45 degrees, 44.1 kHz") << 44100 << 0.25 << 45.0 << crest;
        QTest::newRow("fs/4 at 45 degrees, 96 kHz") << 96000 << 0.25 << 45.0 << crest;
        QTest::newRow("fs/4 at 45 degrees, 192 kHz") << 192000 << 0.25 << 45.0 << crest;
        QTest::newRow("fs/4 at 45 degrees, 384 kHz") << 384000 << 0.25 << 45.0 << crest;
    }

    void interSamplePeaks()
    {
        QFETCH(int, rate);
        QFETCH(double, cyclesPerSample);
        QFETCH(double, phaseDegrees);
        QFETCH(double, truePeak);

        // One second of stereo, hence two floats per frame; both channels carry the same wave.
        std::vector<float> frames(std::size_t(rate) * 2);
        const double phase = phaseDegrees * std::numbers::pi / 180;
        // Faded in: a wave that starts abruptly overshoots between its first samples.
        const double fade = 1000;
        for (std::size_t n = 0; n < frames.size() / 2; ++n) {
            // The gain rises along half a cosine from 0 to 1 over 1000 frames, so it joins the
            // steady part without a corner.
            const double gain = double(n) < fade ? 0.5 * (1 - std::cos(std::numbers::pi * double(n) / fade)) : 1.0;
            frames[2 * n] = frames[2 * n + 1] =
                float(gain * 0.5 * std::sin(2 * std::numbers::pi * cyclesPerSample * double(n) + phase));
        }
        LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, rate);
        meter.addFrames(frames.data(), frames.size() / 2);
        const MeterReading r = meter.reading();
        QVERIFY2(near(r.truePeak, truePeak, 0.4, 0.2), describe(r));
    }

    // Weights are the caller's: a Tech 3341 case 6 style 5.0 tone, an LFE, dual mono.
    void channelWeights_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<Channels>("channels");
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<double>("integrated");

        using M = MeterChannel;
        for (int rate : {48000, 44100}) {
            QTest::addRow("5.0 L R -28, C -24, Ls Rs -30 @ %d Hz", rate)
                << rate << Channels{M::front, M::front, M::front, M::surround, M::surround}
                << Levels{-28, -28, -24, -30, -30} << -23.0;
        }
        // Same levels as the row above plus an LFE at -6. Counted with weight one it would lift
        // the result to about -9, so a leak cannot go unnoticed.
        QTest::newRow("5.1 leaves a loud LFE out")
            << 48000 << Channels{M::front, M::front, M::front, M::excluded, M::surround, M::surround}
            << Levels{-28, -28, -24, -6, -30, -30} << -23.0;
        // These two rows differ only in the channel's role. One front channel has half the power
        // of a stereo pair and reads 3.01 lower; as dual mono the same samples count twice and
        // give -23.
        QTest::newRow("mono -23 dBFS as one front channel") << 48000 << Channels{M::front} << Levels{-23} << -26.01;
        QTest::newRow("mono -23 dBFS as dual mono") << 48000 << Channels{M::dualMono} << Levels{-23} << -23.0;
    }

    void channelWeights()
    {
        QFETCH(int, rate);
        QFETCH(Channels, channels);
        QFETCH(Levels, levels);
        QFETCH(double, integrated);

        // The single step is at 0 dB, so the entries in levels are the channels' peak levels
        // themselves.
        const MeterReading r = toneReading(channels, levels, rate, {{0, 5}});
        QVERIFY2(near(r.integrated, integrated, 0.1, 0.1), describe(r));
        // The true peak takes every channel, the left-out LFE too.
        QVERIFY2(near(r.truePeak, *std::max_element(levels.begin(), levels.end()), 0.4, 0.2), describe(r));
    }

    void rejectsDualMonoBesideOtherChannels()
    {
        // Dual mono counts one channel as two, which makes sense only when it is the sole channel;
        // the constructor must refuse the mix and not pick a weight.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 LoudnessMeter({MeterChannel::dualMono, MeterChannel::front}, 48000));
    }

    void shortAndSilent_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<double>("integrated"); // NaN: any finite value
        QTest::addColumn<double>("truePeak");
        QTest::addColumn<double>("range"); // NaN: not checked

        // NaN has two meanings in this table: for the integrated loudness it asks for any finite
        // value, for the range it switches the check off.
        const double finite = std::numeric_limits<double>::quiet_NaN();
        const double unchecked = finite;
        QTest::newRow("digital silence") << Steps{{minusInfinity, 5}} << minusInfinity << minusInfinity << 0.0;
        // The gate applies to loudness alone, so the true peak still reads -80 where the
        // integrated loudness is -inf.
        QTest::newRow("below the absolute gate") << Steps{{-80, 5}} << minusInfinity << -80.0 << 0.0;
        QTest::newRow("0.2 s") << Steps{{-20, 0.2}} << minusInfinity << -20.0 << 0.0;
        QTest::newRow("0.39 s, just short of a block") << Steps{{-20, 0.39}} << minusInfinity << -20.0 << 0.0;
        QTest::newRow("0.5 s, one block") << Steps{{-20, 0.5}} << finite << -20.0 << 0.0;
        // Shorter than the 3 s short-term window, so the range stays 0 despite the step of 15 LU.
        QTest::newRow("2.9 s with a 15 LU step") << Steps{{-20, 1.45}, {-35, 1.45}} << finite << -20.0 << 0.0;
        // The absolute gate keeps the silence out of the integrated loudness.
        QTest::newRow("silence after a tone") << Steps{{-20, 10}, {minusInfinity, 10}} << -20.0 << -20.0 << unchecked;
    }

    void shortAndSilent()
    {
        QFETCH(Steps, steps);
        QFETCH(double, integrated);
        QFETCH(double, truePeak);
        QFETCH(double, range);

        const MeterReading r = toneReading({MeterChannel::front, MeterChannel::front}, {0, 0}, 48000, steps);
        if (std::isnan(integrated)) {
            QVERIFY2(std::isfinite(r.integrated) && std::isfinite(r.relativeThreshold), describe(r));
        } else {
            QVERIFY2(near(r.integrated, integrated, 0.1, 0.1), describe(r));
            // Without a block above the absolute gate there is no mean to derive a relative gate
            // from, so the threshold must be -inf too.
            if (std::isinf(integrated))
                QCOMPARE(r.relativeThreshold, minusInfinity);
        }
        QVERIFY2(near(r.truePeak, truePeak, 0.4, 0.2), describe(r));
        // Against 0.0 QCOMPARE is an exact test, since its tolerance for doubles is relative to
        // the values compared.
        if (!std::isnan(range))
            QCOMPARE(r.loudnessRange, range);
    }

    void momentaryAndShortTerm()
    {
        LoudnessMeter meter({MeterChannel::front, MeterChannel::front}, 48000);
        // Asked before any frames arrive, the meter must answer -inf.
        QCOMPARE(meter.momentaryLoudness(), minusInfinity);
        feedTone(meter, {0, 0}, {{-30, 5}, {-20, 0.5}});
        // The last step of 0.5 s is longer than the 400 ms momentary window, so nothing of the -30
        // part is left in it.
        QVERIFY2(std::abs(meter.momentaryLoudness() - -20.0) < 0.1, QByteArray::number(meter.momentaryLoudness()));
        // Of the last 3 s, 2.5 s at -30 and 0.5 s at -20.
        const double mixed = 10 * std::log10((2.5 * 1e-3 + 0.5 * 1e-2) / 3);
        // Powers are averaged, not decibels: (0.0025 + 0.005) / 3 is 0.0025, or about -26.0.
        // Averaging the levels themselves would give -28.3.
        QVERIFY2(std::abs(meter.shortTermLoudness() - mixed) < 0.1, QByteArray::number(meter.shortTermLoudness()));
    }

    // The loudness range from short-term values at 10 Hz, as ffmpeg's ebur128 takes them: the Tech
    // 3342 cases, and short or silence-padded files, where one value a second reads far too little.
    void rangeAgreesWithFFmpeg_data()
    {
        QTest::addColumn<Steps>("steps");

        const double silence = minusInfinity;
        QTest::newRow("3342-1 10 LU step") << Steps{{-20, 20}, {-30, 20}};
        QTest::newRow("3342-2 5 LU step") << Steps{{-20, 20}, {-15, 20}};
        QTest::newRow("3342-3 20 LU step") << Steps{{-40, 20}, {-20, 20}};
        QTest::newRow("3342-4 up and down") << Steps{{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}};
        // At 10 Hz the window is full at 3.0, 3.1 and so on up to 3.5 s, which makes six values;
        // at one value a second there would be a single one and no range at all.
        QTest::newRow("3.5 s at two levels") << Steps{{-20, 1.75}, {-26, 1.75}};
        QTest::newRow("10 s song, then 10 s of silence")
            << Steps{{-18, 2}, {-24, 2}, {-15, 3}, {-21, 3}, {silence, 10}};
    }

    void rangeAgreesWithFFmpeg()
    {
        QFETCH(Steps, steps);

        LoudnessMeter meter({MeterChannel::front}, 48000);
        const std::vector<float> samples = toneSamples(1, 48000, steps);
        meter.addFrames(samples.data(), samples.size());
        const MeterReading r = meter.reading();

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"tone.f32"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The floats go out just as they lie in memory, which matches the f32le named below on a
        // little-endian machine.
        file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        // Closed before ffmpeg starts, so that buffered samples have reached the file.
        file.close();
        // A raw file has no header, so the rate and the channel count must be given and must match
        // the samples. The audio output is discarded; only the log is of use.
        const AudioFixtures::FFmpegRun run = AudioFixtures::runFFmpeg(
            {u"-hide_banner"_s, u"-nostats"_s, u"-f"_s, u"f32le"_s, u"-ar"_s, u"48000"_s, u"-ac"_s, u"1"_s, u"-i"_s,
             path, u"-af"_s, u"ebur128=peak=true"_s, u"-f"_s, u"null"_s, u"-"_s});
        const auto reference = summaryOf(run.stderrText);
        // A failure shows the end of the log, where ffmpeg puts its errors and the summary. The
        // check also has to come before reference is dereferenced.
        QVERIFY2(run.exitCode == 0 && reference, qPrintable(run.stderrText.right(2000)));
        qInfo("LRA ours %.2f, ffmpeg %.2f LU", r.loudnessRange, reference->range);
        QVERIFY2(std::abs(r.loudnessRange - reference->range) <= 0.3, describe(r));
    }

    // Against ffmpeg's own ebur128 filter, reading the very samples it measured.
    void agreesWithFFmpeg_data()
    {
        // Twelve rows in place of the full thirty-six: each of the three rates appears four times,
        // spread over the materials and layouts.
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("rate");

        // Every material in every layout, every rate with every material and every layout.
        const struct {
            const char* material;
            const char* layout;
            int rate;
        } rows[] = {
            {"noise", "mono", 44100},  {"noise", "stereo", 48000},  {"noise", "5.1", 96000},  {"noise", "7.1", 48000},
            {"speech", "mono", 48000}, {"speech", "stereo", 96000}, {"speech", "5.1", 44100}, {"speech", "7.1", 96000},
            {"music", "mono", 96000},  {"music", "stereo", 44100},  {"music", "5.1", 48000},  {"music", "7.1", 44100},
        };
        for (const auto& row : rows)
            QTest::addRow("%s %s %d Hz", row.material, row.layout, row.rate)
                << QString::fromLatin1(row.material) << QString::fromLatin1(row.layout) << row.rate;
    }

    void agreesWithFFmpeg()
    {
        QFETCH(QString, material);
        QFETCH(QString, layout);
        QFETCH(int, rate);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"material.f32"_s);
        const Layout channels = layoutNamed(layout);
        // Both meters see the same float samples: converted once, before ebur128 takes them.
        const QString graph =
            materialGraph(material, channels, rate) + u",aformat=sample_fmts=flt,ebur128=peak=true:framelog=verbose"_s;
        // One run does both jobs: ebur128 measures the audio and passes it on to the raw output
        // file. framelog=verbose keeps the per-frame lines out of the log at its default level.
        const AudioFixtures::FFmpegRun run = AudioFixtures::runFFmpeg(
            {u"-hide_banner"_s, u"-nostats"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, graph, u"-f"_s, u"f32le"_s, path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.stderrText.right(2000)));
        const auto reference = summaryOf(run.stderrText);
        QVERIFY2(reference, qPrintable(run.stderrText.right(2000)));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::size_t width = channels.channels.size();
        // The file must hold whole frames, 24 bytes each for 5.1; a leftover would mean that the
        // width assumed here differs from what ffmpeg wrote.
        QVERIFY(bytes.size() > 0 && bytes.size() % qsizetype(width * sizeof(float)) == 0);
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
        // Copied and not cast, because a byte array promises neither the alignment nor the type of
        // a float array.
        std::memcpy(samples.data(), bytes.constData(), std::size_t(bytes.size()));
        LoudnessMeter meter(channels.channels, rate);
        meter.addFrames(samples.data(), samples.size() / width);
        const MeterReading r = meter.reading();

        qInfo("ours %s; ffmpeg I %.1f TP %.1f", describe(r).constData(), reference->integrated, reference->truePeak);
        // Loudness may differ by 0.1 and true peak by 0.2, while ffmpeg prints its figures to one
        // decimal, so part of that is rounding. The loudness range is not compared here;
        // rangeAgreesWithFFmpeg() does that on its own signals.
        QVERIFY2(std::isfinite(r.integrated) && std::abs(r.integrated - reference->integrated) <= 0.1, describe(r));
        QVERIFY2(std::isfinite(r.truePeak) && std::abs(r.truePeak - reference->truePeak) <= 0.2, describe(r));
    }
};

QTEST_GUILESS_MAIN(TestLoudnessMeter)
#include "tst_loudnessmeter.moc"
