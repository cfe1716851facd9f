// The in-process render's own behaviour: dither, progress, damaged and missing sources, write
// failures and cancelling. Parity with the ffmpeg program is tst_renderparity's.
#include "AudioFixtures.h"
#include "RenderTestSupport.h"

#include "render/AudioRenderer.h"
#include "render/OutputRate.h"
#include "render/PcmDither.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <vector>

using namespace Qt::StringLiterals;
using namespace RenderTestSupport;

// Lets these enums serve as column types in the data-driven tests below.
Q_DECLARE_METATYPE(RenderContainer)
Q_DECLARE_METATYPE(RenderErrorKind)

namespace {

// Runs a render that can't be cancelled: the flag is a local constant that stays false for the
// whole call. Tests that cancel call the renderer directly with a flag of their own.
RenderOutcome renderFile(const QString& source, const QString& output, const RenderSpec& renderSpec,
                         const RenderProgress& progress = {})
{
    const std::atomic<bool> cancelled = false;
    return AudioRenderer::render(source.toStdString(), output.toStdString(), renderSpec, cancelled, progress);
}

// Sets the four fields the tests vary most and leaves the others at their defaults. Some tests
// pass a rate of 0 instead of naming one; with a 192 kHz source and AAC that gives 96 kHz.
RenderSpec specFor(RenderContainer container, int bitDepth = 24, int rate = 48000, double gain = 0)
{
    RenderSpec renderSpec;
    renderSpec.container = container;
    renderSpec.bitDepth = bitDepth;
    renderSpec.sampleRate = rate;
    renderSpec.gainDB = gain;
    return renderSpec;
}

// Gives the error's text, not its kind, for use in failure messages.
QString kindName(const RenderOutcome& outcome)
{
    return outcome.isOk() ? u"ok"_s : QString::fromStdString(outcome.error().text);
}

// Reads the bytes as 16-bit samples in the machine's own byte order, which has to be little-endian
// to match decodedS16. Channels are not told apart, and an odd last byte is ignored.
QSet<qint16> distinctSamples(const QByteArray& pcm)
{
    QSet<qint16> values;
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i) {
        values.insert(samples[i]);
    }
    return values;
}

// Cuts a file to the first half of its bytes.
bool truncateToHalf(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    // The half is rounded down, so 101 bytes give 50. A short write returns false.
    return out.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2;
}

// Where a plain WAV's fmt chunk keeps its channel count (16 bits) and sample rate (32 bits).
constexpr qsizetype channelsOffset = 22;
// The RIFF header takes 12 bytes, the chunk's id and size 8, and the format tag 2, which puts the
// channel count at 22 and the rate two bytes later.
constexpr qsizetype sampleRateOffset = 24;

// A copy of a WAV with one header field overwritten, as a damaged header has it.
bool withHeaderField(const QString& from, const QString& to, qsizetype offset, quint32 value)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray bytes = in.readAll();
    // The offsets hold only when fmt is the first chunk. A file too short to have one fails here
    // too, before any byte is overwritten.
    if (bytes.mid(12, 4) != "fmt ") {
        return false;
    }
    const int width = offset == channelsOffset ? 2 : 4;
    for (int i = 0; i < width; ++i) {
        // WAV fields are little-endian, so the lowest byte goes first: 100 channels is written as
        // 0x64, 0x00. The bytes after the field stay as they were.
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
    }
    return out.write(bytes) == bytes.size();
}

// True only for a normal exit with code 0; a program that can't be started gives false. There is
// no time limit.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// Sources are made once and shared by the tests, which only read or copy them. Each test, and each
// data row, gets a new output folder, so leftovers of one can't affect another.
class TestAudioRenderer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_sources.isValid());
        using AudioFixtures::makeFromLavfi;
        using AudioFixtures::makeTone;
        // Made first because cover.mp3 below takes it as its second input.
        QVERIFY(makeFromLavfi(source(u"picture.png"_s), u"color=c=blue:s=16x16"_s, {u"-frames:v"_s, u"1"_s}));
        // Kept in 24 bits because a tone this quiet is less than half a 16-bit step and would be
        // lost by plain rounding in the source itself.
        QVERIFY(makeTone(source(u"quiet24.wav"_s), 1, -100, 48000, {u"-c:a"_s, u"pcm_s24le"_s}));
        // Three seconds at 48 kHz are 144000 frames, the number that the frame counts, progress
        // reports and the cancel test are checked against.
        QVERIFY(makeFromLavfi(source(u"stereo16.wav"_s),
                              u"aevalsrc=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=48000:d=3"_s));
        QVERIFY(makeTone(source(u"tone.mp3"_s), 2, -12, 44100));
        // Half a second at 192 kHz becomes 48000 samples at 96 kHz, which the AAC test counts on.
        QVERIFY(makeTone(source(u"tone192.wav"_s), 0.5, -12, 192000));
        // The attached_pic mark matters: coverBytes accepts only a picture with that mark, not an
        // ordinary video stream.
        QVERIFY(makeTone(source(u"cover.mp3"_s), 1, -12, 44100,
                         {u"-i"_s, source(u"picture.png"_s), u"-map"_s, u"0:a"_s, u"-map"_s, u"1:v"_s, u"-c:v"_s,
                          u"copy"_s, u"-disposition:v:0"_s, u"attached_pic"_s}));
        QFile notes(source(u"notes.wav"_s));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("a text file with an audio name\n");
        // Opening for writing creates the file, and nothing is written, so it stays at zero bytes.
        QFile empty(source(u"empty.wav"_s));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        QVERIFY(makeFromLavfi(source(u"video-only.mkv"_s), u"testsrc=s=16x16:r=5:d=0.4"_s, {u"-c:v"_s, u"mpeg4"_s}));
        QVERIFY(makeTone(source(u"neighbour.wav"_s), 1, -12, 48000));
        // A playlist script under an audio name. It points at a real, playable WAV, so a reader
        // that followed it would succeed, and a refusal can't be put down to a missing file.
        QFile playlist(source(u"innocent.wav"_s));
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        playlist.write("ffconcat version 1.0\nfile neighbour.wav\n");
        playlist.close();
        // Both damaged files differ from a good WAV in a single header field, so that field alone
        // explains their rejection.
        QVERIFY(withHeaderField(source(u"neighbour.wav"_s), source(u"one-hertz.wav"_s), sampleRateOffset, 1));
        QVERIFY(withHeaderField(source(u"neighbour.wav"_s), source(u"hundred-channels.wav"_s), channelsOffset, 100));
    }

    void init()
    {
        // Qt Test calls this before every test and every data row. Replacing the pointer deletes
        // the previous folder with its files, which matters because a render refuses an output
        // path that is already taken.
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }

    // Full scale clips instead of wrapping; 24-bit samples sit in the top bits of 32-bit words.
    void quantisesAndClips()
    {
        // The values cover a plain fraction, both directions beyond full scale, less than half a
        // 16-bit step, and exactly full scale. The two arrays are separate channel planes.
        const float left[] = {0.5f, -1.5f, 1.5f, 0.4f / 32768, -1.0f};
        const float right[] = {0.25f, 0.0f, -0.25f, 1.0f, 0.999f};
        const float* planes[] = {left, right};
        std::int16_t narrow[10] = {};
        // The integer formats are written interleaved, so a single output pointer serves both
        // channels.
        std::uint8_t* narrowOut[] = {reinterpret_cast<std::uint8_t*>(narrow)};
        PcmDither(PcmDither::Output::int16, 2, 0, false).process(planes, 5, narrowOut);
        // Left and right alternate. 0.5 * 32768 is 16384, 0.999 * 32768 is 32735.2 and rounds to
        // 32735, and 0.4 of a step rounds to 0. Both 1.5 and 1.0 are held at 32767, since 32768
        // does not fit, while -1.0 maps exactly to -32768.
        const std::int16_t narrowWanted[] = {16384, 8192, -32768, 0, 32767, -8192, 0, 32767, -32768, 32735};
        QVERIFY(std::equal(std::begin(narrow), std::end(narrow), std::begin(narrowWanted)));

        std::int32_t wide[10] = {};
        std::uint8_t* wideOut[] = {reinterpret_cast<std::uint8_t*>(wide)};
        PcmDither(PcmDither::Output::int24, 2, 0, false).process(planes, 5, wideOut);
        // 0.5 * 8388608 is 4194304, and the factor 256 moves it up by eight bits. The limits
        // checked next are -8388608 and 8388607 before that shift.
        QCOMPARE(wide[0], 4194304 * 256);
        QCOMPARE(wide[2], -8388608 * 256);
        QCOMPARE(wide[4], 8388607 * 256);
        QCOMPARE(wide[7], 8388607 * 256);

        // Float output is planar, so each channel has its own pointer.
        float doubled[2][5] = {};
        std::uint8_t* floatOut[] = {reinterpret_cast<std::uint8_t*>(doubled[0]),
                                    reinterpret_cast<std::uint8_t*>(doubled[1])};
        // 20 * log10(2) is about 6.02 dB, a factor of 2. Thus 0.5 becomes 1.0 and 0.999 becomes
        // 1.998: float is not clipped at full scale, and it gets no noise although the dither
        // argument is true.
        PcmDither(PcmDither::Output::float32, 2, 20 * std::log10(2.0), true).process(planes, 5, floatOut);
        QCOMPARE(doubled[0][0], 1.0f);
        QCOMPARE(doubled[1][4], 1.998f);
    }

    // Triangular noise of ±1 step rounds silence to 0 three times in four, to ±1 otherwise.
    void ditherIsTriangular()
    {
        constexpr int count = 40000;
        std::vector<float> silence(count, 0.0f);
        const float* planes[] = {silence.data()};
        std::vector<std::int16_t> out(count);
        std::uint8_t* outPlanes[] = {reinterpret_cast<std::uint8_t*>(out.data())};
        // Zero input and zero gain leave the noise as the only thing that can move a sample off 0.
        PcmDither(PcmDither::Output::int16, 1, 0, true).process(planes, count, outPlanes);
        QMap<int, int> histogram;
        for (const std::int16_t value : out) {
            ++histogram[value];
        }
        // QMap returns its keys sorted. A value of 2 or -2 would mean noise wider than one step.
        QCOMPARE(histogram.keys(), (QList<int>{-1, 0, 1}));
        // A triangular density over ±1 has an area of 0.5 * 0.5 / 2 = 0.125 beyond half a step on
        // each side, which leaves 0.75 in the middle. The tolerance is 400 samples of 40000, over
        // four standard deviations.
        QVERIFY2(std::abs(histogram[0] / double(count) - 0.75) < 0.01, qPrintable(QString::number(histogram[0])));
        // About 5000 samples are expected on each side; a difference of 400 or more would point to
        // noise that is off centre.
        QVERIFY(std::abs(histogram[1] - histogram[-1]) < count / 100);
    }

    // -100 dBFS is a third of a 16-bit step: rounded it is silence, dithered it stays audible noise.
    void ditherKeepsAQuietToneAlive_data()
    {
        QTest::addColumn<RenderContainer>("container");
        QTest::newRow("wav") << RenderContainer::wav;
        QTest::newRow("flac") << RenderContainer::flac;
    }
    void ditherKeepsAQuietToneAlive()
    {
        QFETCH(RenderContainer, container);
        const QString first = m_out->filePath(u"first."_s + extensionOf(container));
        const QString second = m_out->filePath(u"second."_s + extensionOf(container));
        const RenderOutcome outcome = renderFile(source(u"quiet24.wav"_s), first, specFor(container, 16));
        QVERIFY2(outcome.isOk(), qPrintable(kindName(outcome)));
        QVERIFY(outcome.value().dithered);
        QCOMPARE(outcome.value().bitDepth, 16);
        const QByteArray samples = decodedS16(first);
        // One second of mono at 48 kHz, two bytes a sample. This also catches a failed decode,
        // which gives an empty array.
        QCOMPARE(samples.size(), 48000 * 2);
        // The peak is 0.00001 * 32768, about 0.33 of a step, so more than two distinct values can
        // only come from added noise.
        QVERIFY2(distinctSamples(samples).size() > 2, "a dithered quiet tone holds more than {-1, 0}");
        // A seeded noise: the same render gives the same file.
        QVERIFY(renderFile(source(u"quiet24.wav"_s), second, specFor(container, 16)).isOk());
        // Compares decoded samples, so any differences in the container around them would not
        // count.
        QCOMPARE(decodedS16(second), samples);
    }

    // Nothing to requantise: 16 bits in, 16 out, no gain, same rate.
    void untouchedSamplesStayBitExact()
    {
        const QString output = m_out->filePath(u"copy.aiff"_s);
        QList<std::pair<qint64, qint64>> reports;
        const RenderOutcome outcome = renderFile(source(u"stereo16.wav"_s), output, specFor(RenderContainer::aiff, 16),
                                                 [&](std::int64_t read, std::int64_t total) {
                                                     reports.append({read, total});
                                                 });
        QVERIFY2(outcome.isOk(), qPrintable(kindName(outcome)));
        // Checked apart from the samples because added noise would make the exact comparison below
        // impossible.
        QVERIFY(!outcome.value().dithered);
        QCOMPARE(outcome.value().sampleFrames, 144000);
        QCOMPARE(outcome.value().sourceFrames, 144000);
        QCOMPARE(outcome.value().expectedSourceFrames, 144000);
        QCOMPARE(outcome.value().channels, 2);
        // Both files are decoded to the same little-endian form, which removes the byte-order
        // difference between AIFF and WAV.
        QCOMPARE(decodedS16(output), decodedS16(source(u"stereo16.wav"_s)));

        // Reports have to come more than once, name the same total each time, never go backwards
        // and end at the full length.
        QVERIFY(reports.size() >= 2);
        for (qsizetype i = 0; i < reports.size(); ++i) {
            QCOMPARE(reports[i].second, 144000);
            QVERIFY(i == 0 || reports[i].first >= reports[i - 1].first);
        }
        QCOMPARE(reports.last().first, 144000);
    }

    // A rate change leaves the audio band alone: flat within 0.1 dB to 20 kHz, and a tone above the new Nyquist
    // (from 0.55 of the new rate) at least 90 dB down wherever it folds to. One second of a -6 dBFS sine in float.
    void resamplerLeavesTheBandAlone_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<bool>("passes");

        QTest::newRow("96 → 44.1 kHz, 1 kHz") << 96000 << 44100 << 1000.0 << true;
        QTest::newRow("96 → 44.1 kHz, 15 kHz") << 96000 << 44100 << 15000.0 << true;
        QTest::newRow("96 → 44.1 kHz, 20 kHz") << 96000 << 44100 << 20000.0 << true;
        QTest::newRow("48 → 44.1 kHz, 20 kHz") << 48000 << 44100 << 20000.0 << true;
        QTest::newRow("44.1 → 48 kHz, 20 kHz") << 44100 << 48000 << 20000.0 << true;
        QTest::newRow("192 → 48 kHz, 20 kHz") << 192000 << 48000 << 20000.0 << true;
        // 0.55 * 44100 is 24255, so 24.3 kHz lies just above the edge from which rejection is
        // demanded. The 26.4 kHz row further down is exactly 0.55 * 48000.
        QTest::newRow("96 → 44.1 kHz, 24.3 kHz") << 96000 << 44100 << 24300.0 << false;
        QTest::newRow("96 → 44.1 kHz, 30 kHz") << 96000 << 44100 << 30000.0 << false;
        QTest::newRow("96 → 44.1 kHz, 40 kHz") << 96000 << 44100 << 40000.0 << false;
        QTest::newRow("192 → 48 kHz, 26.4 kHz") << 192000 << 48000 << 26400.0 << false;
        QTest::newRow("192 → 48 kHz, 70 kHz") << 192000 << 48000 << 70000.0 << false;
    }

    void resamplerLeavesTheBandAlone()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(double, frequency);
        QFETCH(bool, passes);

        const QString tone = m_out->filePath(u"tone.wav"_s);
        // A float source keeps the input's own rounding noise from disturbing a measurement that
        // goes down to -90 dB.
        QVERIFY(AudioFixtures::makeFromLavfi(tone, u"aevalsrc=0.5*sin(2*PI*%1*t):s=%2:d=1"_s.arg(frequency).arg(from),
                                             {u"-c:a"_s, u"pcm_f32le"_s}));
        const QString output = m_out->filePath(u"out.wav"_s);
        const RenderOutcome outcome = renderFile(tone, output, specFor(RenderContainer::wav, 24, to));
        QVERIFY2(outcome.isOk(), qPrintable(kindName(outcome)));
        QCOMPARE(outcome.value().sampleRate, to);
        const QString raw = m_out->filePath(u"out.f32"_s);
        // Raw output has no header, so the file's size divided by four is the number of samples.
        QCOMPARE(AudioFixtures::runFFmpeg({u"-hide_banner"_s, u"-i"_s, output, u"-f"_s, u"f32le"_s, raw}).exitCode, 0);
        QFile file(raw);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        // Ensures that the window measured below, which ends at three quarters of a second, lies
        // inside the data.
        QVERIFY(samples.size() >= std::size_t(to) * 9 / 10);

        // The middle half second, away from where the tone starts and stops.
        double energy = 0;
        std::size_t count = 0;
        // At 44100 Hz this covers samples 11025 up to 33074, 22050 in all.
        for (std::size_t n = std::size_t(to) / 4; n < std::size_t(to) * 3 / 4; ++n, ++count) {
            energy += double(samples[n]) * double(samples[n]);
        }
        // A sine of amplitude 0.5 has a mean square of 0.125, so 0 dB means that the level is
        // unchanged. Complete silence gives minus infinity, which passes the rejection check.
        const double level = 10 * std::log10(energy / double(count) / (0.5 * 0.5 / 2));
        if (passes) {
            QVERIFY2(std::abs(level) <= 0.1, qPrintable(u"%1 dB"_s.arg(level, 0, 'f', 3)));
            // No lag: the tone's phase at the new rate is the source's, within 2 degrees.
            double inPhase = 0;
            double quadrature = 0;
            for (std::size_t n = std::size_t(to) / 4; n < std::size_t(to) * 3 / 4; ++n) {
                // The sample index counts at the new rate, so the angle is divided by `to` and not
                // by `from`.
                const double w = 2 * M_PI * frequency * double(n) / to;
                inPhase += samples[n] * std::sin(w);
                quadrature += samples[n] * std::cos(w);
            }
            // For an output of sin(w + p) the two sums are proportional to cos(p) and sin(p), so
            // atan2 returns p. A lag of one sample at 44.1 kHz shifts even the 1 kHz tone by about
            // 8 degrees, well over the limit.
            const double degrees = std::atan2(quadrature, inPhase) * 180 / M_PI;
            QVERIFY2(std::abs(degrees) <= 2, qPrintable(u"%1 degrees"_s.arg(degrees, 0, 'f', 2)));
        } else {
            QVERIFY2(level <= -90, qPrintable(u"%1 dB"_s.arg(level, 0, 'f', 1)));
        }
    }

    void outputRates_data()
    {
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("rate");
        using C = RenderContainer;
        QTest::newRow("mp3 44100") << C::mp3 << 44100 << 44100;
        QTest::newRow("mp3 32000") << C::mp3 << 32000 << 32000;
        // Wanted rates above the highest MP3 rate give 48000. That includes 88200, although 44100
        // would be half of it.
        QTest::newRow("mp3 96000 falls back") << C::mp3 << 96000 << 48000;
        QTest::newRow("mp3 88200 falls back") << C::mp3 << 88200 << 48000;
        QTest::newRow("aac 96000") << C::m4a << 96000 << 96000;
        QTest::newRow("aac 192000") << C::m4a << 192000 << 96000;
        QTest::newRow("aac 176400") << C::m4a << 176400 << 96000;
        // A rate between two AAC rates goes to a supported neighbour, here 48000, while one below
        // the range goes up to the lowest, 7350.
        QTest::newRow("aac 50000") << C::m4a << 50000 << 48000;
        QTest::newRow("aac 4000") << C::m4a << 4000 << 7350;
        QTest::newRow("wav 192000") << C::wav << 192000 << 192000;
        QTest::newRow("caf 8000") << C::caf << 8000 << 8000;
        QTest::newRow("flac 192000") << C::flac << 192000 << 192000;
        // Both Opus rows expect 48000, whether the wanted rate is lower or higher.
        QTest::newRow("opus 44100") << C::opus << 44100 << 48000;
        QTest::newRow("opus 96000") << C::opus << 96000 << 48000;
    }
    void outputRates()
    {
        QFETCH(RenderContainer, container);
        QFETCH(int, wanted);
        QFETCH(int, rate);
        QCOMPARE(OutputRate::encodable(container, wanted), rate);
    }

    // The second column is what the spec asks for and the third is what the container can deliver.
    // They differ for CAF and WAV, where a requested cover can't be stored.
    void coverFollowsTheSpec_data()
    {
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<bool>("copyCover");
        QTest::addColumn<bool>("copied");
        QTest::newRow("m4a") << RenderContainer::m4a << true << true;
        QTest::newRow("m4a without") << RenderContainer::m4a << false << false;
        QTest::newRow("mp3") << RenderContainer::mp3 << true << true;
        QTest::newRow("aiff in its ID3 chunk") << RenderContainer::aiff << true << true;
        QTest::newRow("flac") << RenderContainer::flac << true << true;
        QTest::newRow("opus as a comment") << RenderContainer::opus << true << true;
        QTest::newRow("opus without") << RenderContainer::opus << false << false;
        QTest::newRow("caf has no room") << RenderContainer::caf << true << false;
        QTest::newRow("wav has no room") << RenderContainer::wav << true << false;
        QTest::newRow("wav without") << RenderContainer::wav << false << false;
    }
    void coverFollowsTheSpec()
    {
        QFETCH(RenderContainer, container);
        QFETCH(bool, copyCover);
        QFETCH(bool, copied);
        const QString output = m_out->filePath(u"out."_s + extensionOf(container));
        RenderSpec renderSpec = specFor(container, 24, 0);
        renderSpec.copyCover = copyCover;
        const RenderOutcome outcome = renderFile(source(u"cover.mp3"_s), output, renderSpec);
        QVERIFY2(outcome.isOk(), qPrintable(kindName(outcome)));
        QCOMPARE(outcome.value().coverCopied, copied);
        // Only a cover that was asked for and has no room is reported as not kept.
        QCOMPARE(outcome.value().coverDropped, copyCover && !copied);
        const QByteArray picture = coverBytes(source(u"cover.mp3"_s));
        // Without this check, a failure to read the source's cover would leave two empty arrays
        // that compare equal.
        QVERIFY(!picture.isEmpty());
        // The picture has to arrive byte for byte, so one that was encoded again would fail. When
        // it is not copied, the output must have none.
        QCOMPARE(coverBytes(output), copied ? picture : QByteArray());
    }

    // The tables agree with what the encoders take.
    void outputRatesSuitTheEncoders_data()
    {
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<QString>("encoder");
        QTest::newRow("mp3") << RenderContainer::mp3 << u"libmp3lame"_s;
        QTest::newRow("m4a") << RenderContainer::m4a << u"aac"_s;
    }
    void outputRatesSuitTheEncoders()
    {
        QFETCH(RenderContainer, container);
        QFETCH(QString, encoder);
        // The lookup gives null when the linked libavcodec lacks the encoder, so the next line
        // checks that before it reads the rate list.
        const AVCodec* codec = avcodec_find_encoder_by_name(encoder.toLatin1().constData());
        QVERIFY(codec && codec->supported_samplerates);
        QList<int> supported;
        // The list ends with a 0 entry. Each rate that the encoder takes has to map to itself, so
        // the fallback never changes a usable rate.
        for (const int* rate = codec->supported_samplerates; *rate; ++rate) {
            supported << *rate;
            QCOMPARE(OutputRate::encodable(container, *rate), *rate);
        }
        // These rates lie below, between and above the supported ones. The result may be any rate
        // from the encoder's list; which one is settled by outputRates.
        for (const int wanted : {4000, 7000, 11000, 22000, 37800, 50000, 88200, 96000, 176400, 192000, 384000}) {
            QVERIFY2(supported.contains(OutputRate::encodable(container, wanted)), qPrintable(QString::number(wanted)));
        }
    }

    void rejectsAnOddBitDepth()
    {
        const QString output = m_out->filePath(u"odd.wav"_s);
        // Asks for 32 bits, while the other renders here ask for 16 or 24. The render has to
        // refuse and leave no file, not pick a depth itself.
        const RenderOutcome outcome = renderFile(source(u"stereo16.wav"_s), output, specFor(RenderContainer::wav, 32));
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, RenderErrorKind::other);
        QVERIFY(!QFile::exists(output));
    }

    // The program cannot write AAC above 96 kHz; the render falls back instead of failing.
    void aacFromA192kHzSource()
    {
        const QString output = m_out->filePath(u"high.m4a"_s);
        const RenderOutcome outcome =
            renderFile(source(u"tone192.wav"_s), output, specFor(RenderContainer::m4a, 16, 0));
        QVERIFY2(outcome.isOk(), qPrintable(kindName(outcome)));
        QCOMPARE(outcome.value().sampleRate, 96000);
        const auto probed = probe(output);
        QVERIFY(probed);
        QCOMPARE(probed->audio.value(u"sample_rate"_s).toString(), u"96000"_s);
        // Half a second at 96 kHz, to the sample: neither the rate change nor the encoder's
        // padding may show in the stated length.
        QCOMPARE(probed->audio.value(u"duration_ts"_s).toInteger(), 48000);
    }

    // Like the program, a source cut short renders what is there, to the sample.
    void truncatedSourceRendersWhatIsThere_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<RenderContainer>("container");
        // A cut WAV's data chunk still gives the whole length, an MP3's Xing frame its frame count.
        QTest::addColumn<bool>("headerTellsTheLength");
        QTest::newRow("wav to wav") << u"stereo16.wav"_s << RenderContainer::wav << true;
        QTest::newRow("mp3 to wav") << u"tone.mp3"_s << RenderContainer::wav << true;
        QTest::newRow("mp3 to mp3") << u"tone.mp3"_s << RenderContainer::mp3 << true;
    }
    void truncatedSourceRendersWhatIsThere()
    {
        QFETCH(QString, fileName);
        QFETCH(RenderContainer, container);
        QFETCH(bool, headerTellsTheLength);
        const QString cut = m_out->filePath(u"cut-"_s + fileName);
        QVERIFY(truncateToHalf(source(fileName), cut));
        const auto whole = probe(source(fileName));
        QVERIFY(whole);
        // ffprobe writes the sample rate as a JSON string but duration_ts as a number, hence the
        // different conversions.
        const int rate = whole->audio.value(u"sample_rate"_s).toString().toInt();
        const RenderSpec renderSpec = specFor(container, 24, rate, -1.5);

        const QString extension = extensionOf(container);
        const QString programPath = m_out->filePath(u"program."_s + extension);
        const QString enginePath = m_out->filePath(u"engine."_s + extension);
        // The program renders the same cut file with the same gain and rate, which gives the
        // length to compare with.
        QCOMPARE(AudioFixtures::runFFmpeg(programArguments(cut, -1.5, rate, renderSpec, programPath)).exitCode, 0);
        const RenderOutcome outcome = renderFile(cut, enginePath, renderSpec);
        QVERIFY2(outcome.isOk(), qPrintable(kindName(outcome)));

        const auto expected = probe(programPath);
        const auto actual = probe(enginePath);
        QVERIFY(expected && actual);
        const qint64 frames = actual->audio.value(u"duration_ts"_s).toInteger();
        QVERIFY(frames > 0);
        // Shows that the cut really removed audio; otherwise equal lengths would say nothing about
        // damaged files.
        QVERIFY(frames < whole->audio.value(u"duration_ts"_s).toInteger());
        QCOMPARE(frames, expected->audio.value(u"duration_ts"_s).toInteger());
        // A render that read less than the header promised can be recognised by these two counts,
        // although it still succeeds.
        QCOMPARE(outcome.value().sourceFrames < outcome.value().expectedSourceFrames, headerTellsTheLength);
    }

    // Two MP3 files back to back, 44.1 then 22.05 kHz: the resampler restarts at the change.
    void rateChangeMidwayRendersBothParts()
    {
        const QString first = m_out->filePath(u"first.mp3"_s);
        const QString second = m_out->filePath(u"second.mp3"_s);
        QVERIFY(AudioFixtures::makeTone(first, 1, -12, 44100));
        QVERIFY(AudioFixtures::makeTone(second, 1, -12, 22050));
        const QString joined = m_out->filePath(u"joined.mp3"_s);
        QFile out(joined);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const QString& part : {first, second}) {
            QFile in(part);
            QVERIFY(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
        // Writes out buffered data, so the render and the program see the whole joined file.
        out.close();
        const QString output = m_out->filePath(u"joined.wav"_s);
        const RenderOutcome outcome = renderFile(joined, output, specFor(RenderContainer::wav, 24, 44100));
        QVERIFY2(outcome.isOk(), qPrintable(kindName(outcome)));
        // Both parts, as the program renders them, give or take an MP3 frame at the seam (the program
        // rebuilds its filters there).
        const QString programPath = m_out->filePath(u"program.wav"_s);
        QCOMPARE(AudioFixtures::runFFmpeg(
                     programArguments(joined, std::nullopt, 44100, specFor(RenderContainer::wav), programPath))
                     .exitCode,
                 0);
        const auto program = probe(programPath);
        QVERIFY(program);
        const qint64 programFrames = program->audio.value(u"duration_ts"_s).toInteger();
        // Two seconds at 44.1 kHz are 88200 frames, so the program must give more than 87048,
        // which a single part can't reach. The render may then differ from it by less than 1152
        // frames.
        QVERIFY2(programFrames > 2 * 44100 - 1152 && std::abs(outcome.value().sampleFrames - programFrames) < 1152,
                 qPrintable(u"%1 against %2"_s.arg(outcome.value().sampleFrames).arg(programFrames)));
        // A length check alone would accept wrong content, so the level is measured too. The two
        // tones were made at -12 and are expected to read near -15 LUFS.
        const auto level = AudioFixtures::measure(output);
        QVERIFY(level);
        QVERIFY2(std::abs(level->integratedLUFS - -15) < 1, qPrintable(QString::number(level->integratedLUFS)));
    }

    // DTS carried in a 16-bit WAV (as on DTS CDs) is found by probing the first packets only.
    void dtsInAWavDecodesAsDts()
    {
        const QString dts = m_out->filePath(u"tone.dts"_s);
        // FFmpeg marks its DTS encoder as experimental and runs it only with `-strict -2`.
        QVERIFY(AudioFixtures::makeFromLavfi(dts, u"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t):s=44100:d=1"_s,
                                             {u"-c:a"_s, u"dca"_s, u"-strict"_s, u"-2"_s}));
        const QString carrier = m_out->filePath(u"dts.wav"_s);
        // The DTS bytes are declared to be raw 16-bit stereo samples and copied into a WAV with
        // their values unchanged. The header therefore says PCM while the data is still a DTS
        // stream.
        QCOMPARE(AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-f"_s, u"s16le"_s, u"-ar"_s, u"44100"_s, u"-ac"_s,
                                           u"2"_s, u"-i"_s, dts, u"-c:a"_s, u"pcm_s16le"_s, carrier})
                     .exitCode,
                 0);
        const QString programPath = m_out->filePath(u"program.wav"_s);
        const QString enginePath = m_out->filePath(u"engine.wav"_s);
        const RenderSpec renderSpec = specFor(RenderContainer::wav, 24, 44100);
        QCOMPARE(
            AudioFixtures::runFFmpeg(programArguments(carrier, std::nullopt, 44100, renderSpec, programPath)).exitCode,
            0);
        QVERIFY(renderFile(carrier, enginePath, renderSpec).isOk());
        const auto tone = AudioFixtures::measure(dts);
        const auto program = AudioFixtures::measure(programPath);
        const auto engine = AudioFixtures::measure(enginePath);
        QVERIFY(tone && program && engine);
        // Checks the reference first: if the program played the DTS bytes as PCM noise, agreement
        // between the two renders would prove nothing.
        QVERIFY2(std::abs(program->integratedLUFS - tone->integratedLUFS) <= 0.05, "the program decodes the DTS");
        QVERIFY2(std::abs(engine->integratedLUFS - program->integratedLUFS) <= 0.05,
                 qPrintable(QString::number(engine->integratedLUFS)));
    }

    // Separates three kinds of failure: no file at the path, a file whose contents can't be used,
    // and a format that is refused even when it is intact.
    void unusableSourceFails_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<RenderErrorKind>("kind");
        // No step creates this file, and source() builds the path without checking that it exists.
        QTest::newRow("missing") << u"absent.wav"_s << RenderErrorKind::sourceMissing;
        QTest::newRow("text named .wav") << u"notes.wav"_s << RenderErrorKind::damagedSource;
        QTest::newRow("empty") << u"empty.wav"_s << RenderErrorKind::damagedSource;
        QTest::newRow("no audio stream") << u"video-only.mkv"_s << RenderErrorKind::damagedSource;
        // Containers that name other files, or are no audio file at all, are refused whatever the name.
        QTest::newRow("concat named .wav") << u"innocent.wav"_s << RenderErrorKind::unsupportedFormat;
        // The picture is a valid file that serves as a cover elsewhere, so this is a refusal of
        // the format and not of damage.
        QTest::newRow("picture") << u"picture.png"_s << RenderErrorKind::unsupportedFormat;
        QTest::newRow("1 Hz header") << u"one-hertz.wav"_s << RenderErrorKind::damagedSource;
        QTest::newRow("100 channels") << u"hundred-channels.wav"_s << RenderErrorKind::damagedSource;
    }
    void unusableSourceFails()
    {
        QFETCH(QString, fileName);
        QFETCH(RenderErrorKind, kind);
        const QString output = m_out->filePath(u"out.mp3"_s);
        const RenderOutcome outcome = renderFile(source(fileName), output, specFor(RenderContainer::mp3));
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, kind);
        // The message has to contain the full source path, so that a user with many files can tell
        // which one failed.
        QVERIFY2(outcome.error().text.find(source(fileName).toStdString()) != std::string::npos,
                 outcome.error().text.c_str());
        QVERIFY(!QFile::exists(output));
    }

    void unwritableOutputFails()
    {
        QFile plain(m_out->filePath(u"plain"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Uses a regular file as if it were a folder. Opening such a path fails for root as well,
        // so this needs no skip, unlike the permission test.
        const QString underAFile = m_out->filePath(u"plain/out.wav"_s);
        const RenderOutcome outcome = renderFile(source(u"stereo16.wav"_s), underAFile, specFor(RenderContainer::wav));
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, RenderErrorKind::other);
        QVERIFY2(outcome.error().text.find("Not a directory") != std::string::npos, outcome.error().text.c_str());
        // Lists hidden entries too, so a leftover temporary file would be noticed under any name.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{u"plain"_s});
    }

    // A render never writes over a file it did not create, and so never removes one.
    void existingOutputStays()
    {
        const QString output = m_out->filePath(u"taken.wav"_s);
        QFile taken(output);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("kept");
        // Puts the text on disk before the render meets the file; the same object is opened again
        // below to read it back.
        taken.close();
        const RenderOutcome outcome = renderFile(source(u"stereo16.wav"_s), output, specFor(RenderContainer::wav));
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, RenderErrorKind::other);
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("kept"));
    }

    // Each row mounts a small tmpfs with these options, so the errors come from a real file
    // system. The text column is the system's own message, which has to reach the error.
    void diskFailures_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<RenderErrorKind>("kind");
        QTest::addColumn<QString>("text");
        // 16 KiB: far less than either render writes.
        QTest::newRow("full, wav") << u"size=16k"_s << RenderContainer::wav << RenderErrorKind::diskFull
                                   << u"No space left on device"_s;
        QTest::newRow("full, m4a") << u"size=16k"_s << RenderContainer::m4a << RenderErrorKind::diskFull
                                   << u"No space left on device"_s;
        QTest::newRow("read-only") << u"ro,size=16k"_s << RenderContainer::wav << RenderErrorKind::readOnlyDisk
                                   << u"Read-only file system"_s;
    }
    void diskFailures()
    {
        QFETCH(QString, options);
        QFETCH(RenderContainer, container);
        QFETCH(RenderErrorKind, kind);
        QFETCH(QString, text);
        const QString disk = m_out->filePath(u"disk"_s);
        QVERIFY(QDir().mkpath(disk));
        // The user check comes first, so mount is not tried without root. A mount that fails for
        // another reason also skips the row.
        if (geteuid() != 0 || !run(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, options, u"tmpfs"_s, disk})) {
            QSKIP("mounting a small tmpfs needs root");
        }
        const QString output = disk + u"/out."_s + extensionOf(container);
        const RenderOutcome outcome = renderFile(source(u"stereo16.wav"_s), output, specFor(container));
        // The listing has to be taken before unmounting, as the contents of a tmpfs are gone
        // afterwards.
        const QStringList left = QDir(disk).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        // Unmounts before the outcome is checked, because a failed check returns at once and would
        // leave the mount inside the temporary folder.
        QVERIFY(run(u"umount"_s, {disk}));
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, kind);
        QVERIFY2(outcome.error().text.find(text.toStdString()) != std::string::npos, outcome.error().text.c_str());
        QVERIFY(left.isEmpty());
    }

    // Root reads and writes anywhere, so these rows run only for other users.
    void permissionDenied_data()
    {
        QTest::addColumn<bool>("onTheSource");
        QTest::newRow("unreadable source") << true;
        QTest::newRow("unwritable folder") << false;
    }
    void permissionDenied()
    {
        QFETCH(bool, onTheSource);
        if (geteuid() == 0) {
            QSKIP("root is never denied");
        }
        // Both rows use this folder: one puts an unreadable source in it, the other makes the
        // folder itself unwritable.
        const QString locked = m_out->filePath(u"locked"_s);
        QVERIFY(QDir().mkpath(locked));
        QString sourcePath = source(u"stereo16.wav"_s);
        QString output = locked + u"/out.wav"_s;
        if (onTheSource) {
            sourcePath = locked + u"/source.wav"_s;
            output = m_out->filePath(u"out.wav"_s);
            QVERIFY(QFile::copy(source(u"stereo16.wav"_s), sourcePath));
            // Only the owner's write permission is left, so the file can be found but not opened
            // for reading.
            QVERIFY(QFile::setPermissions(sourcePath, QFileDevice::WriteOwner));
        } else {
            // Read and execute permission still let the path be resolved, so only creating the
            // file is denied.
            QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const RenderOutcome outcome = renderFile(sourcePath, output, specFor(RenderContainer::wav));
        // Restored before the first check that could return, so that the temporary folder can be
        // deleted. It does no harm in the row that left the folder writable.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, RenderErrorKind::permissionDenied);
        QVERIFY(!QFile::exists(output));
    }

    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("before the start") << true;
        QTest::newRow("midway") << false;
    }
    void cancelLeavesNoFile()
    {
        QFETCH(bool, beforeStart);
        const QString output = m_out->filePath(u"cancelled.mp3"_s);
        // A flag of its own, because renderFile does not let its caller change the one it passes.
        std::atomic<bool> cancelled = beforeStart;
        std::int64_t lastRead = 0;
        const RenderOutcome outcome =
            AudioRenderer::render(source(u"stereo16.wav"_s).toStdString(), output.toStdString(),
                                  specFor(RenderContainer::mp3), cancelled, [&](std::int64_t read, std::int64_t) {
                                      // The first report sets the flag from inside the render, so
                                      // cancelling happens at a known point without a second
                                      // thread or any timing.
                                      lastRead = read;
                                      cancelled = true;
                                  });
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, RenderErrorKind::cancelled);
        QVERIFY(!QFile::exists(output));
        // A flag set in advance may mean that no report is made, so the position is checked only
        // for the midway case. There it has to lie strictly between nothing and the full 144000
        // frames.
        if (!beforeStart) {
            QVERIFY(lastRead > 0 && lastRead < 144000);
        }
    }

    // The caller's callback may throw; the render still returns a value and cleans up.
    void throwingProgressLeavesNoFile()
    {
        const QString output = m_out->filePath(u"thrown.wav"_s);
        // Throws at the first progress report, while the render is under way. The exception must
        // not leave the call; its message has to turn up in the returned error.
        const RenderOutcome outcome = renderFile(source(u"stereo16.wav"_s), output, specFor(RenderContainer::wav),
                                                 [](std::int64_t, std::int64_t) { throw std::runtime_error("boom"); });
        QVERIFY(!outcome.isOk());
        QCOMPARE(outcome.error().kind, RenderErrorKind::other);
        QVERIFY2(outcome.error().text.find("boom") != std::string::npos, outcome.error().text.c_str());
        // A render broken off by an exception has to remove its partial output, just as a
        // cancelled one does.
        QVERIFY(!QFile::exists(output));
    }

private:
    QString source(const QString& name) const { return m_sources.filePath(name); }

    // Filled once by initTestCase and kept for the whole run.
    QTemporaryDir m_sources;
    // Held by pointer so that init can swap in a new folder; it is empty until the first init.
    std::unique_ptr<QTemporaryDir> m_out;
};

// Runs with QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestAudioRenderer)
#include "tst_audiorenderer.moc"
