#include "AudioFixtures.h"

#include "engine/EnginePool.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The service reports sound it cannot measure as minus infinity, which makes the offset to the
// target plus infinity.
constexpr double inf = std::numeric_limits<double>::infinity();
// ffmpeg's summary prints one decimal: half a step on top of the agreement asked for.
constexpr double loudnessTolerance = 0.1 + 0.05;
constexpr double peakTolerance = 0.2 + 0.05;

// The engine's path is a string literal defined by the build, so the tests run the engine that the
// build names and not one found on the system.
std::shared_ptr<EnginePool> pool()
{
    EnginePool::Options options;
    options.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
    return std::make_shared<EnginePool>(options);
}

// Band-limited noise: its true peak is defined by the signal, not by how an oversampler treats
// content at Nyquist.
QString noise(int rate, double seconds, const QString& colour = u"white"_s)
{
    // The filter's corner is a sixth of the sample rate, 8000 Hz at 48 kHz, a third of the way to
    // Nyquist. The fixed seed 7 gives the same noise on each run, so a reading near the tolerance
    // does not come and go.
    return u"anoisesrc=d=%1:c=%2:r=%3:a=0.5:s=7,lowpass=f=%4"_s.arg(seconds).arg(colour).arg(rate).arg(rate / 6);
}

} // namespace

class TestLoudnessAnalysis : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves the standard writable locations away from the user's own. It is set
        // before the pool is made, so that nothing started later sees the real ones.
        QStandardPaths::setTestModeEnabled(true);
        m_engines = pool();
    }
    void init()
    {
        // Assigning the new folder destroys the previous QTemporaryDir, which deletes its files.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The engine's reading against ffmpeg's own ebur128 filter on the same file. The multichannel
    // rows give each channel a different level, so a wrong weight or a counted LFE shows.
    void agreesWithEbur128_data()
    {
        // The source is an ffmpeg filter expression; extra holds output options, used by the
        // multichannel rows to spread one noise channel over a layout with pan.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("extra");
        // The 0.7 Hz gate lets the tone through for half of each 1.43 s period, so pauses test the
        // gating. The backslash reaches ffmpeg and keeps the comma inside gt() from ending the
        // filter.
        QTest::newRow("mono 44.1 kHz speech-like bursts")
            << u"aevalsrc=0.4*sin(2*PI*220*t)*sin(2*PI*3*t)*gt(sin(2*PI*0.7*t)\\,0):s=44100:d=5"_s << QStringList();
        QTest::newRow("stereo 48 kHz music-like")
            << u"aevalsrc=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*1320*t)|0.2*sin(2*PI*660*t)+0.05*sin(2*PI*5000*t):s=48000:d=4"_s
            << QStringList();
        // The LFE is the loudest channel. Squared gains with surrounds at 1.41 add up to 1.064;
        // counting the LFE too would make 2.064, about 2.9 LU louder and far outside the
        // tolerance.
        QTest::newRow("5.1 48 kHz noise, loud LFE")
            << noise(48000, 4)
            << QStringList{u"-af"_s, u"pan=5.1|FL=0.5*c0|FR=0.4*c0|FC=0.3*c0|LFE=1.0*c0|BL=0.6*c0|BR=0.2*c0"_s};
        QTest::newRow("7.1 96 kHz pink noise")
            << noise(96000, 4, u"pink"_s)
            << QStringList{
                   u"-af"_s,
                   u"pan=7.1|FL=0.5*c0|FR=0.4*c0|FC=0.3*c0|LFE=0.9*c0|BL=0.6*c0|BR=0.2*c0|SL=0.7*c0|SR=0.1*c0"_s};
    }
    void agreesWithEbur128()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, extra);
        const QString path = m_dir->filePath(u"fixture.wav"_s);
        // Float samples keep the fixture free of the rounding and clipping that an integer format
        // would add.
        QVERIFY(AudioFixtures::makeFromLavfi(path, source, extra + QStringList{u"-c:a"_s, u"pcm_f32le"_s}));
        // The reference reads the finished file, not the expression, so both meters judge the same
        // samples.
        const auto reference = AudioFixtures::measure(path);
        QVERIFY(reference);

        LoudnessAnalysisService service(m_engines);
        const auto result = service.analyze(QUrl::fromLocalFile(path), -23, AnalysisOptions{}, makeCancellationToken());
        QVERIFY(result.isOk());
        QVERIFY2(std::abs(result.value().inputI - reference->integratedLUFS) <= loudnessTolerance,
                 qPrintable(u"integrated %1, ebur128 %2"_s.arg(result.value().inputI).arg(reference->integratedLUFS)));
        QVERIFY2(std::abs(result.value().inputTP - reference->truePeakDBTP) <= peakTolerance,
                 qPrintable(u"true peak %1, ebur128 %2"_s.arg(result.value().inputTP).arg(reference->truePeakDBTP)));
        // The target does not affect the reading; it enters as target minus loudness, so a file at
        // -20 LUFS would give -3 here.
        QCOMPARE(result.value().targetOffset, -23 - result.value().inputI);
    }

    // L and R at -28 dBFS, C at -24 and the surrounds at -30 (1 kHz sine peaks): -23.0 LUFS only
    // when the surrounds weigh 1.41.
    void surroundWeights_data()
    {
        QTest::addColumn<QString>("layout");
        // Both layouts carry identical signals and differ only in whether the surrounds are back
        // or side channels, which must not change their weight.
        QTest::newRow("5.0 back") << u"5.0"_s;
        QTest::newRow("5.0 side") << u"5.0(side)"_s;
    }
    // The channel powers add up to 2 x 0.001585 + 0.003981 + 1.41 x 2 x 0.001 = 0.00997, or -20.0
    // dB; a sine's mean square lies 3.0 dB under its peak, giving -23.0. With a surround weight of
    // 1 the result is -23.4, which the 0.1 tolerance rejects.
    void surroundWeights()
    {
        QFETCH(QString, layout);
        // Turns a peak in dBFS into a linear factor, -28 into 0.039810717. Fixed notation keeps an
        // exponent out of the filter expression.
        const auto a = [](double dbfs) { return QString::number(std::pow(10.0, dbfs / 20), 'f', 9); };
        const QString sine = u"*sin(2*PI*1000*t)"_s;
        // The expressions follow the layout's channel order: left, right, centre, then the two
        // surrounds. Moving one would give its level to another channel.
        const QString source = u"aevalsrc="_s + a(-28) + sine + u"|"_s + a(-28) + sine + u"|"_s + a(-24) + sine +
                               u"|"_s + a(-30) + sine + u"|"_s + a(-30) + sine + u":c="_s + layout + u":s=48000:d=4"_s;
        const QString path = m_dir->filePath(u"five.wav"_s);
        QVERIFY(AudioFixtures::makeFromLavfi(path, source));
        LoudnessAnalysisService service(m_engines);
        const auto result = service.analyze(QUrl::fromLocalFile(path), -23, AnalysisOptions{}, makeCancellationToken());
        QVERIFY(result.isOk());
        QVERIFY2(std::abs(result.value().inputI - -23.0) <= 0.1, qPrintable(QString::number(result.value().inputI)));
    }

    // Silence and files shorter than one 400 ms block read -inf; loudness range is 0 below 3 s.
    void shortAndSilentFiles_data()
    {
        // Each flag is checked separately, because loudness, true peak and range stop being
        // measurable at different lengths.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("finiteLoudness");
        QTest::addColumn<bool>("finitePeak");
        QTest::addColumn<bool>("zeroRange");
        QTest::newRow("silence") << u"anullsrc=r=48000:cl=stereo:d=2"_s << false << false << true;
        // Too short for one loudness block, but a true peak needs no block, so the peak stays
        // finite while the loudness does not.
        QTest::newRow("0.2 s tone") << u"sine=f=1000:r=48000:d=0.2"_s << false << true << true;
        QTest::newRow("2.9 s tone") << u"sine=f=1000:r=48000:d=2.9"_s << true << true << true;
    }
    void shortAndSilentFiles()
    {
        QFETCH(QString, source);
        QFETCH(bool, finiteLoudness);
        QFETCH(bool, finitePeak);
        QFETCH(bool, zeroRange);
        const QString path = m_dir->filePath(u"short.wav"_s);
        // The 4 s limit is longer than each of the sources and so cuts none of them.
        QVERIFY(AudioFixtures::makeFromLavfi(path, source, {u"-t"_s, u"4"_s}));
        LoudnessAnalysisService service(m_engines);
        const auto result = service.analyze(QUrl::fromLocalFile(path), -16, AnalysisOptions{}, makeCancellationToken());
        QVERIFY(result.isOk());
        const LoudnessMeasurement m = result.value();
        QCOMPARE(std::isfinite(m.inputI), finiteLoudness);
        QCOMPARE(std::isfinite(m.inputTP), finitePeak);
        if (!finiteLoudness) {
            // The finiteness check above would also pass for NaN, so the exact infinity is
            // compared as well. The offset follows from -16 minus minus infinity.
            QCOMPARE(m.inputI, -inf);
            QCOMPARE(m.targetOffset, inf);
        }
        if (zeroRange) {
            QCOMPARE(m.inputLRA, 0.0);
        }
    }

    // A file cut off in the middle of a frame measures what decodes, like ffmpeg itself.
    void truncatedMP3()
    {
        // At 128 kbit/s, 4 s take about 64,000 bytes, of which roughly 38,500 stay, some 2.4 s.
        // The constant bit rate makes the share of bytes a share of time.
        const QString whole = m_dir->filePath(u"whole.mp3"_s);
        QVERIFY(
            AudioFixtures::makeFromLavfi(whole, noise(44100, 4), {u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"128k"_s}));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const QString cut = m_dir->filePath(u"cut.mp3"_s);
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() * 6 / 10 + 77));
        out.close();

        // The reference measures the cut file too: the whole one holds other noise further on and
        // need not have the same loudness.
        const auto reference = AudioFixtures::measure(cut);
        QVERIFY(reference);
        LoudnessAnalysisService service(m_engines);
        const auto result = service.analyze(QUrl::fromLocalFile(cut), -23, AnalysisOptions{}, makeCancellationToken());
        QVERIFY(result.isOk());
        QVERIFY(std::abs(result.value().inputI - reference->integratedLUFS) <= loudnessTolerance);
    }

    // DTS carried in a 16-bit WAV is still found with the probe capped to its first packets: the
    // measurement is the decoded DTS's, not that of its bit stream read as PCM noise.
    void dtsInAWavMeasuresAsDts()
    {
        // ffmpeg marks its DTS encoder as experimental and refuses to use it without -strict -2.
        const QString dts = m_dir->filePath(u"tone.dts"_s);
        QVERIFY(AudioFixtures::makeFromLavfi(dts, u"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t):s=44100:d=1"_s,
                                             {u"-c:a"_s, u"dca"_s, u"-strict"_s, u"-2"_s}));
        const QString carrier = m_dir->filePath(u"dts.wav"_s);
        // The DTS file is read as raw 16-bit stereo samples, so its bytes land unchanged in the
        // WAV's data chunk under a header that claims PCM.
        QCOMPARE(AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-f"_s, u"s16le"_s, u"-ar"_s, u"44100"_s, u"-ac"_s,
                                           u"2"_s, u"-i"_s, dts, u"-c:a"_s, u"pcm_s16le"_s, carrier})
                     .exitCode,
                 0);
        // The bare DTS file is the reference, because measuring the carrier could itself fall for
        // the PCM header.
        const auto reference = AudioFixtures::measure(dts);
        QVERIFY(reference);
        LoudnessAnalysisService service(m_engines);
        const auto result =
            service.analyze(QUrl::fromLocalFile(carrier), -23, AnalysisOptions{}, makeCancellationToken());
        QVERIFY(result.isOk());
        QVERIFY2(std::abs(result.value().inputI - reference->integratedLUFS) <= loudnessTolerance,
                 qPrintable(QString::number(result.value().inputI)));
    }

    // Tag bytes are never decoded as text on the way.
    void tagsThatAreNotUTF8_data()
    {
        // The file name picks the container, and with it the kind of tag that carries the bytes.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("WAV INFO") << u"tags.wav"_s << QStringList();
        QTest::newRow("MP3 ID3") << u"tags.mp3"_s << QStringList{u"-c:a"_s, u"libmp3lame"_s};
    }
    void tagsThatAreNotUTF8()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        const QString path = m_dir->filePath(name);
        QVERIFY(AudioFixtures::makeTone(
            path, 1.5, -6, 44100,
            codec + QStringList{u"-metadata"_s, u"title=QQQQQQQQ"_s, u"-metadata"_s, u"artist=ZZZZZZZZ"_s}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Proves that the title was stored as plain bytes; otherwise the replacement would do
        // nothing and the test would pass without bad tags.
        QVERIFY(bytes.contains("QQQQQQQQ"));
        // Same lengths, so every chunk size stays right; a NUL and stray continuation bytes included.
        bytes.replace("QQQQQQQQ", QByteArray("\xff\xfe\xc3\x28\xa0\xa1\xe2\x28", 8));
        // The length has to be given: a QByteArray made from the bare pointer would end at the NUL
        // after four bytes and shift everything behind the tag.
        bytes.replace("ZZZZZZZZ", QByteArray("\xf0\x28\x8c\x28\x00\x01\x80\x80", 8));
        // Reading left the position at the end. Since the length is unchanged, writing from the
        // start covers the whole file.
        file.seek(0);
        file.write(bytes);
        file.close();
        LoudnessAnalysisService service(m_engines);
        const auto result = service.analyze(QUrl::fromLocalFile(path), -23, AnalysisOptions{}, makeCancellationToken());
        QVERIFY(result.isOk());
        QVERIFY(std::isfinite(result.value().inputI));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("code");
        QTest::addColumn<JobError::Kind>("kind");
        QTest::newRow("missing") << QByteArray() << u"sourceMissing"_s << JobError::Kind::sourceMissing;
        QTest::newRow("text named .wav") << QByteArray("not audio at all\n") << u"openFailed"_s
                                         << JobError::Kind::damagedSource;
        // Never fetched: the engine opens local files only.
        QTest::newRow("playlist named .wav")
            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://192.0.2.1/x.ts\n#EXT-X-ENDLIST\n")
            << u"unsupportedFormat"_s << JobError::Kind::damagedSource;
        // Never read: a container that names a neighbour is no audio file.
        QTest::newRow("concat named .wav") << QByteArray("ffconcat version 1.0\nfile tone.wav\n")
                                           << u"unsupportedFormat"_s << JobError::Kind::damagedSource;
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, code);
        QFETCH(JobError::Kind, kind);
        const QString path = m_dir->filePath(u"odd.wav"_s);
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const auto reading = m_engines->measure(EngineMeasureRequest{QFile::encodeName(path)}, makeCancellationToken());
        QVERIFY(!reading.isOk());
        QCOMPARE(reading.error().kind, EngineFailure::Kind::fileFailed);
        QCOMPARE(reading.error().code, code);
        LoudnessAnalysisService service(m_engines);
        const auto result = service.analyze(QUrl::fromLocalFile(path), -23, AnalysisOptions{}, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error().kind, kind);
        QVERIFY(result.error().isSourceFault());
        // The engine's words for the log, without its error kind.
        QVERIFY2(!result.error().detail.startsWith(code), qPrintable(result.error().detail));
    }

    // A file whose audio packets are all damaged: the measurement and the render both fail, and the
    // user reads the same error from either.
    void undecodableSourceIsOneError()
    {
        const QString made = m_dir->filePath(u"made.m4a"_s);
        const QString path = m_dir->filePath(u"damaged.m4a"_s);
        QVERIFY(AudioFixtures::makeTone(made, 1, -12, 48000, {u"-c:a"_s, u"aac"_s}));
        QFile file(made);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // Every byte of the media data box (the encoded audio) set, its header kept.
        for (qsizetype at = 0; at + 8 <= bytes.size();) {
            const qsizetype size = qFromBigEndian<quint32>(bytes.constData() + at);
            QVERIFY(size >= 8);
            if (bytes.mid(at + 4, 4) == "mdat") {
                bytes.replace(at + 8, size - 8, QByteArray(size - 8, '\xff'));
            }
            at += size;
        }
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QCOMPARE(damaged.write(bytes), bytes.size());
        damaged.close();

        const auto reading = m_engines->measure(EngineMeasureRequest{QFile::encodeName(path)}, makeCancellationToken());
        QVERIFY(!reading.isOk());
        QCOMPARE(reading.error().code, u"decodeFailed"_s);
        const auto rendered = m_engines->render(
            {QFile::encodeName(path), QFile::encodeName(m_dir->filePath(u"out.wav"_s)), EngineRenderSpec{}},
            makeCancellationToken());
        QVERIFY(!rendered.isOk());
        const JobError measured = LoudnessAnalysisService::failureFor(reading.error());
        QCOMPARE(measured.kind, JobError::Kind::damagedSource);
        QVERIFY(!measured.detail.isEmpty());
        QCOMPARE(EngineRenderService::failureFor(rendered.error()), measured);
    }

    void engineFailures_data()
    {
        using Kind = EngineFailure::Kind;
        QTest::addColumn<EngineFailure>("failure");
        QTest::addColumn<JobError>("expected");
        QTest::newRow("missing engine") << EngineFailure{Kind::engineMissing, {}, {}} << JobError::engineMissing();
        QTest::newRow("not startable") << EngineFailure{Kind::launchFailed, {}, u"denied"_s}
                                       << JobError::engineMissing(u"denied"_s);
        QTest::newRow("stopped") << EngineFailure{Kind::engineStopped, {}, {}} << JobError::engineStopped();
        QTest::newRow("killed") << EngineFailure{Kind::engineStopped, {}, {}, 9} << JobError::engineStopped(9);
        QTest::newRow("silent") << EngineFailure{Kind::engineUnresponsive, {}, {}, 0, 30}
                                << JobError::engineUnresponsive(30);
        QTest::newRow("cancelled") << EngineFailure{Kind::cancelled, {}, {}} << JobError::cancelled();
        QTest::newRow("file") << EngineFailure{Kind::fileFailed, u"decodeFailed"_s, u"Invalid data"_s}
                              << JobError::damagedSource(u"Invalid data"_s);
        QTest::newRow("file not permitted")
            << EngineFailure{Kind::fileFailed, u"permissionDenied"_s, u"Permission denied"_s}
            << JobError::sourceUnreadable(u"Permission denied"_s);
        QTest::newRow("file gone") << EngineFailure{Kind::fileFailed, u"sourceMissing"_s, u"No such file"_s}
                                   << JobError::sourceMissing();
        QTest::newRow("no audio stream") << EngineFailure{Kind::fileFailed, u"noAudioStream"_s, u"Stream not found"_s}
                                         << JobError::unsupportedCodec(u"Stream not found"_s);
        // Cut off mid-file by the system: what was read is not the file.
        QTest::newRow("read error") << EngineFailure{Kind::fileFailed, u"readFailed"_s, u"Input/output error"_s}
                                    << JobError::damagedSource(u"Input/output error"_s);
        QTest::newRow("memory limit") << EngineFailure{Kind::fileFailed, u"outOfMemory"_s, u"Cannot allocate"_s}
                                      << JobError::outOfMemory(u"Cannot allocate"_s);
    }
    void engineFailures()
    {
        QFETCH(EngineFailure, failure);
        QFETCH(JobError, expected);
        QCOMPARE(LoudnessAnalysisService::failureFor(failure), expected);
    }

private:
    // Made once and shared by the services, so a test does not need a pool of its own.
    std::shared_ptr<EnginePool> m_engines;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestLoudnessAnalysis)
#include "tst_loudnessanalysis.moc"
