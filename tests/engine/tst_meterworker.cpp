#include "MeterWorker.h"

#include <QDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t channels = 2;
constexpr double rate = 48000;
// 24-bit stereo WAV decodes in frames of this many.
constexpr std::size_t decoderFrames = 682;

std::vector<float> noise(double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    std::vector<float> samples(std::size_t(seconds * rate) * channels);
    for (float& x : samples)
        x = gauss(random);
    return samples;
}

std::unique_ptr<LoudnessMeter> stereoMeter()
{
    return std::make_unique<LoudnessMeter>(std::vector<MeterChannel>{MeterChannel::front, MeterChannel::front}, rate);
}

MeterReading direct(const std::vector<float>& samples)
{
    const std::unique_ptr<LoudnessMeter> meter = stereoMeter();
    meter->addFrames(samples.data(), samples.size() / channels);
    return meter->reading();
}

void pushAll(MeterWorker& worker, const std::vector<float>& samples)
{
    const std::size_t frames = samples.size() / channels;
    for (std::size_t at = 0; at < frames; at += decoderFrames)
        worker.push(samples.data() + at * channels, std::min(decoderFrames, frames - at));
}

MeterReading throughWorker(const std::vector<float>& samples)
{
    MeterWorker worker(stereoMeter(), decoderFrames);
    pushAll(worker, samples);
    return worker.finish();
}

// The loudness and the true peak each on a worker of its own, as a PCM source is measured.
MeterReading throughHalves(const std::vector<float>& samples)
{
    const std::unique_ptr<LoudnessMeter> meter = stereoMeter();
    {
        MeterWorker peak(*meter, MeterWorker::Half::truePeak, decoderFrames);
        MeterWorker loudness(*meter, MeterWorker::Half::loudness, decoderFrames);
        const std::size_t frames = samples.size() / channels;
        for (std::size_t at = 0; at < frames; at += decoderFrames) {
            const std::size_t count = std::min(decoderFrames, frames - at);
            peak.push(samples.data() + at * channels, count);
            loudness.push(samples.data() + at * channels, count);
        }
        loudness.drain();
        peak.drain();
    }
    return meter->reading();
}

// Pieces of a step summed apart round apart, far below anything shown.
bool same(const MeterReading& a, const MeterReading& b)
{
    auto close = [](double x, double y) { return x == y || std::abs(x - y) < 1e-9; };
    return close(a.integrated, b.integrated) && close(a.loudnessRange, b.loudnessRange) &&
           close(a.relativeThreshold, b.relativeThreshold) && close(a.truePeak, b.truePeak) &&
           close(a.momentaryMax, b.momentaryMax) && close(a.shortTermMax, b.shortTermMax);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The process's threads by id, as the kernel lists them.
QStringList threads()
{
    QStringList ids = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ids.sort();
    return ids;
}

} // namespace

class TestMeterWorker : public QObject {
    Q_OBJECT

private slots:
    // What the worker reads is what the meter reads on the same frames, one request after
    // another on the session's one meter thread: none is started per request.
    void requestsShareOneThread()
    {
        const std::vector<float> first = noise(3, 1);
        QVERIFY(same(throughWorker(first), direct(first)));
        const QStringList session = threads();
        for (unsigned seed = 2; seed < 12; ++seed) {
            const std::vector<float> samples = noise(0.5 + 0.3 * seed, seed);
            MeterWorker worker(stereoMeter(), decoderFrames);
            pushAll(worker, samples);
            // Metering now, on a thread that was there before the request and stays after it.
            QCOMPARE(threads(), session);
            QVERIFY(same(worker.finish(), direct(samples)));
            QCOMPARE(threads(), session);
        }
    }

    // The meter's two halves on two workers at once, every frame handed to both, read what the meter reads on the
    // same frames: a file shorter than the rings, one that fills them. From the second request on, no thread is
    // started for them.
    void halvesReadAsTheMeter_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("shorter than the ring") << 0.5;
        QTest::newRow("a few rings") << 4.0;
    }
    void halvesReadAsTheMeter()
    {
        QFETCH(double, seconds);
        const std::vector<float> samples = noise(seconds, 50);
        throughHalves(samples);
        const QStringList session = threads();
        QVERIFY(same(throughHalves(samples), direct(samples)));
        QCOMPARE(threads(), session);
    }

    // Frames written in a ring's own memory read as the same frames pushed, bit for bit: into the whole meter's ring
    // (shorter than the ring, where no thread timing moves the loudness to the producer), and into one half's,
    // copied into the other's.
    void framesWrittenInPlaceReadAsPushed_data()
    {
        QTest::addColumn<bool>("halves");
        QTest::addColumn<double>("seconds");
        QTest::newRow("the worker meters all") << false << 0.5;
        QTest::newRow("two halves") << true << 2.5;
    }
    void framesWrittenInPlaceReadAsPushed()
    {
        QFETCH(bool, halves);
        QFETCH(double, seconds);
        const std::vector<float> samples = noise(seconds, 60);
        if (halves) {
            const std::unique_ptr<LoudnessMeter> meter = stereoMeter();
            {
                MeterWorker peak(*meter, MeterWorker::Half::truePeak, decoderFrames);
                MeterWorker loudness(*meter, MeterWorker::Half::loudness, decoderFrames);
                const std::size_t frames = samples.size() / channels;
                for (std::size_t at = 0; at < frames; at += decoderFrames) {
                    const std::size_t count = std::min(decoderFrames, frames - at);
                    float* room = peak.reserve();
                    std::copy_n(samples.data() + at * channels, count * channels, room);
                    std::copy_n(room, count * channels, loudness.reserve());
                    loudness.commit(count);
                    peak.commit(count);
                }
                loudness.drain();
                peak.drain();
            }
            QCOMPARE(meter->reading(), throughHalves(samples));
            return;
        }
        MeterWorker pushed(stereoMeter(), decoderFrames);
        MeterWorker inPlace(stereoMeter(), decoderFrames);
        pushAll(pushed, samples);
        const std::size_t frames = samples.size() / channels;
        for (std::size_t at = 0; at < frames; at += decoderFrames) {
            const std::size_t count = std::min(decoderFrames, frames - at);
            float* room = inPlace.reserve();
            std::copy_n(samples.data() + at * channels, count * channels, room);
            inPlace.commit(count);
        }
        QCOMPARE(inPlace.finish(), pushed.finish());
        QCOMPARE(inPlace.meter().blockHistogram(), pushed.meter().blockHistogram());
        QVERIFY(same(inPlace.finish(), direct(samples)));
    }

    // The ring's half megabyte stays with the session: were it handed back to the system after each
    // request, each next one would fault its pages in again (about fifty a request here).
    void requestsReuseTheRing()
    {
        const std::vector<float> samples = noise(0.2, 40);
        throughWorker(samples);
        const long before = minorFaults();
        for (int i = 0; i < 10; ++i)
            throughWorker(samples);
        const long faults = minorFaults() - before;
        qInfo("%ld minor page faults in 10 requests", faults);
        QVERIFY2(faults < 80, qPrintable(QString::number(faults)));
    }

    // A request that fails midway drops its worker unfinished; the thread is free for the next.
    void anUnfinishedWorkerFreesItsThread()
    {
        const std::vector<float> samples = noise(2, 20);
        throughWorker(samples);
        const QStringList session = threads();
        {
            MeterWorker abandoned(stereoMeter(), decoderFrames);
            pushAll(abandoned, samples);
        }
        {
            MeterWorker unused(stereoMeter(), decoderFrames);
        }
        QVERIFY(same(throughWorker(samples), direct(samples)));
        QCOMPARE(threads(), session);
        // Two halves dropped midway end before their meter does, and the next request reads clean.
        throughHalves(samples);
        const QStringList halves = threads();
        {
            const std::unique_ptr<LoudnessMeter> meter = stereoMeter();
            MeterWorker peak(*meter, MeterWorker::Half::truePeak, decoderFrames);
            MeterWorker loudness(*meter, MeterWorker::Half::loudness, decoderFrames);
            for (std::size_t at = 0; at < samples.size() / channels / 2; at += decoderFrames) {
                peak.push(samples.data() + at * channels, decoderFrames);
                loudness.push(samples.data() + at * channels, decoderFrames);
            }
        }
        QVERIFY(same(throughHalves(samples), direct(samples)));
        QCOMPARE(threads(), halves);
    }

    // Two measurements at once, as a render meters its output beside another: each on its own
    // thread, each right.
    void concurrentWorkersEachMeterTheirOwn()
    {
        const std::vector<float> a = noise(4, 30);
        const std::vector<float> b = noise(3, 31);
        MeterReading readingA;
        MeterReading readingB;
        std::thread other([&] { readingB = throughWorker(b); });
        readingA = throughWorker(a);
        other.join();
        QVERIFY(same(readingA, direct(a)));
        QVERIFY(same(readingB, direct(b)));
    }
};

QTEST_GUILESS_MAIN(TestMeterWorker)
#include "tst_meterworker.moc"
