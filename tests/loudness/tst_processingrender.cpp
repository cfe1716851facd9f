// Renders in the real engine and checks the files by measuring them independently (ffmpeg's ebur128).
#include "AudioFixtures.h"
#include "TruePeakReference.h"

#include "controller/ErrorTranslator.h"
#include "controller/StatusText.h"
#include "engine/EngineProtocol.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/LoudnessProcessingService.h"
#include "render/CorrectiveRenders.h"
#include "text/LanguageManager.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using AudioFixtures::Measurement;

namespace {

struct Fixture {
    QString path;
    SourceAudioFormat format;
    Measurement level; // by ebur128, before any render
};

// Copies the first video stream to standard output without decoding it, so the result can be
// compared byte for byte between files. A failed run gives an empty array, which is why the
// reference picture is checked for content before any comparison.
QByteArray attachedPicture(const QString& path)
{
    const auto run = AudioFixtures::runFFmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                               path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                               QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                               QStringLiteral("image2pipe"), QStringLiteral("-")});
    return run.exitCode == 0 ? run.stdoutBytes : QByteArray();
}

// The render's temporary files start with a dot, so they are listed only with the Hidden flag;
// System adds entries such as broken links. A folder that does not exist also gives an empty list.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".svpart-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The engine's render, remembering every job; optionally cancelling at the first progress line.
class CountingRenderer : public AudioRendering {
public:
    explicit CountingRenderer(std::shared_ptr<const AudioRendering> inner)
        : m_inner(std::move(inner))
    {
    }
    bool cancelMidway = false;
    // Called with the file the engine wrote once it has answered, before the job checks and places it.
    std::function<void(const QString& partPath)> afterRender;

    Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                            const RenderProgressCallback& progress = {}) const override
    {
        {
            std::lock_guard lock(m_lock);
            m_calls.append(job);
        }
        auto answer = cancelMidway ? m_inner->render(job, cancellation,
                                                     [cancellation](const EngineProgress&) { cancellation->cancel(); })
                                   : m_inner->render(job, cancellation, progress);
        if (answer.isOk()) {
            std::lock_guard lock(m_lock);
            m_answers.append(answer.value());
        }
        if (afterRender) {
            afterRender(job.outputPath);
        }
        return answer;
    }
    QList<RenderJob> calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    QList<EngineRendered> answers() const
    {
        std::lock_guard lock(m_lock);
        return m_answers;
    }

private:
    std::shared_ptr<const AudioRendering> m_inner;
    mutable std::mutex m_lock;
    mutable QList<RenderJob> m_calls;
    mutable QList<EngineRendered> m_answers;
};

// A tiny tmpfs, for a disk that fills during a render; unmounted on destruction.
class TinyDisk {
public:
    explicit TinyDisk(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        // Mounting needs privileges, so a refusal is only remembered and the test can skip itself.
        // The size is far below what the test writes: 16 seconds of one channel at 48000 Hz and 3
        // bytes a sample is about 2.3 MB, against 256 KB here.
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~TinyDisk()
    {
        // The detaching unmount works even while a file on the disk is still open. Without it the
        // temporary folder around the mount point could not be removed. Nothing is done when the
        // mount failed, as the path is then an ordinary folder.
        if (m_mounted) {
            ::umount2(m_path.constData(), MNT_DETACH);
        }
    }
    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// A copy of `from` with `count` bytes from `offset` (a fraction of its size) overwritten, or cut there.
bool damagedCopy(const QString& from, const QString& to, double offset, qsizetype count, bool cut)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray bytes = in.readAll();
    // The fraction becomes a byte position: 0.5 of a 1000-byte file is byte 500. With an offset of
    // 1.0 and a count of 0 nothing changes and the result is a plain copy.
    const auto at = qsizetype(double(bytes.size()) * offset);
    if (cut) {
        bytes.truncate(at);
    } else {
        // As many bytes go in as come out, so the file keeps its size and everything after the
        // damage keeps its position. Only the overwritten stretch is wrong; the container's sizes
        // and offsets still match.
        bytes.replace(at, count, QByteArray(count, '\xff'));
    }
    return out.write(bytes) == bytes.size();
}

} // namespace

// What a lossy output may still pass its ceiling by after the one corrective render.
constexpr double lossyPeakSlack = 0.3;

class TestProcessingRender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_sources.isValid());
        EnginePool::Options engines;
        engines.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
        const auto pool = std::make_shared<EnginePool>(engines);
        m_analyzer = std::make_shared<LoudnessAnalysisService>(pool);
        m_renderer = std::make_shared<EngineRenderService>(pool);
        m_service = std::make_shared<LoudnessProcessingService>(m_renderer, m_analyzer, true);

        using AudioFixtures::makeFromLavfi;
        using AudioFixtures::makeTone;
        const QString cover = m_sources.filePath(QStringLiteral("cover.png"));
        QVERIFY(makeFromLavfi(cover, QStringLiteral("color=c=orange:s=32x32"),
                              {QStringLiteral("-frames:v"), QStringLiteral("1")}));
        QVERIFY(makeTone(source(QStringLiteral("tone.wav")), 3, -30));
        QVERIFY(makeTone(source(QStringLiteral("tone44.aiff")), 3, -26, 44100));
        QVERIFY(makeTone(source(QStringLiteral("tone.mp3")), 3, -24, 44100));
        QVERIFY(makeTone(source(QStringLiteral("tone.caf")), 3, -28, 48000));
        QVERIFY(makeTone(source(QStringLiteral("tone96.wav")), 2, -22, 96000));
        QVERIFY(makeTone(source(QStringLiteral("alac192.m4a")), 1, -22, 192000,
                         {QStringLiteral("-c:a"), QStringLiteral("alac")}));
        QVERIFY(makeTone(source(QStringLiteral("cover.m4a")), 3, -25, 44100,
                         {QStringLiteral("-i"), cover, QStringLiteral("-map"), QStringLiteral("0:a"),
                          QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                          QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-disposition:v:0"),
                          QStringLiteral("attached_pic")}));
        // Two levels within two seconds: a short file whose loudness steps.
        QVERIFY(makeFromLavfi(source(QStringLiteral("short.wav")),
                              QStringLiteral("aevalsrc=if(lt(t\\,1)\\,0.03\\,0.3)*sin(2*PI*1000*t):s=48000:d=2")));
        // Four-second sections 16 dB apart: a loudness range well above 10 LU.
        QVERIFY(
            makeFromLavfi(source(QStringLiteral("wide.wav")),
                          QStringLiteral("aevalsrc=if(lt(mod(t\\,8)\\,4)\\,0.4\\,0.06)*sin(2*PI*440*t):s=48000:d=16")));
        // A quiet tone with sharp clicks: its true peak forbids the full gain.
        QVERIFY(makeFromLavfi(source(QStringLiteral("spiky.wav")),
                              QStringLiteral("aevalsrc=0.03*sin(2*PI*440*t)+if(lt(mod(t\\,0.25)\\,0.0005)\\,0.5\\,0)"
                                             ":s=48000:d=3")));
        // Gated bursts of binary noise: an MP3 encoder pushes their peaks well past what it is fed.
        QVERIFY(makeFromLavfi(source(QStringLiteral("bursts.wav")),
                              QStringLiteral("aevalsrc=0.2*(2*gt(random(0)\\,0.5)-1)*lt(mod(t\\,0.5)\\,0.05)"
                                             "+0.02*sin(2*PI*200*t):s=44100:d=3")));
        QFile notes(source(QStringLiteral("notes.wav")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("a text file with an audio name\n");
        m_coverBytes = attachedPicture(source(QStringLiteral("cover.m4a")));
        QVERIFY(!m_coverBytes.isEmpty());

        const auto wide = AudioFixtures::measure(source(QStringLiteral("wide.wav")));
        QVERIFY(wide);
        QVERIFY2(wide->loudnessRangeLU > 10, "the wide fixture must have a loudness range above 10 LU");
    }

    // QTest calls this before each data row as well as each test function. Replacing the pointer
    // deletes the previous folder and its files, so output names can be reused without meeting an
    // older file.
    void init()
    {
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }

    void normalisedRender_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<SourceAudioFormat>("format");
        QTest::addColumn<OutputFormatMode>("mode");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("ceiling");
        QTest::addColumn<SampleRateMode>("rateMode");
        QTest::addColumn<bool>("premeasured");
        QTest::addColumn<ProcessingOutcome>("outcome");
        QTest::addColumn<int>("rate");
        using S = SourceAudioFormat;
        using M = OutputFormatMode;
        using R = SampleRateMode;
        const auto ok = ProcessingOutcome::success;
        QTest::newRow("wav boosted") << "tone.wav" << S::wav << M::keepOriginal << -23.0 << -1.0 << R::preserveOriginal
                                     << true << ok << 48000;
        QTest::newRow("aiff keeps 44100") << "tone44.aiff" << S::aiff << M::keepOriginal << -16.0 << -1.0
                                          << R::preserveOriginal << false << ok << 44100;
        QTest::newRow("mp3 to mp3") << "tone.mp3" << S::mp3 << M::keepOriginal << -20.0 << -1.0 << R::preserveOriginal
                                    << true << ok << 44100;
        QTest::newRow("m4a to m4a") << "cover.m4a" << S::m4a << M::keepOriginal << -18.0 << -1.0 << R::preserveOriginal
                                    << true << ok << 44100;
        QTest::newRow("caf to wav at 44100")
            << "tone.caf" << S::caf << M::wav << -20.0 << -2.0 << R::rate44100 << false << ok << 44100;
        QTest::newRow("96 kHz to mp3 drops to 48000")
            << "tone96.wav" << S::wav << M::mp3 << -23.0 << -1.0 << R::preserveOriginal << true << ok << 48000;
        QTest::newRow("192 kHz ALAC to AAC drops to 96000") << "alac192.m4a" << S::m4a << M::keepOriginal << -23.0
                                                            << -1.0 << R::preserveOriginal << true << ok << 96000;
        QTest::newRow("96 kHz to wav keeps its rate")
            << "tone96.wav" << S::wav << M::keepOriginal << -23.0 << -1.0 << R::preserveOriginal << true << ok << 96000;
        QTest::newRow("short file keeps its shape")
            << "short.wav" << S::wav << M::aiff << -20.0 << -1.0 << R::preserveOriginal << true << ok << 48000;
        QTest::newRow("wide range keeps its range")
            << "wide.wav" << S::wav << M::caf << -18.0 << -1.0 << R::rate48000 << true << ok << 48000;
        QTest::newRow("peak limited") << "spiky.wav" << S::wav << M::keepOriginal << -14.0 << -1.0
                                      << R::preserveOriginal << true << ProcessingOutcome::peakLimited << 48000;
    }
    void normalisedRender()
    {
        QFETCH(QString, fileName);
        QFETCH(SourceAudioFormat, format);
        QFETCH(OutputFormatMode, mode);
        QFETCH(double, target);
        QFETCH(double, ceiling);
        QFETCH(SampleRateMode, rateMode);
        QFETCH(bool, premeasured);
        QFETCH(ProcessingOutcome, outcome);
        QFETCH(int, rate);

        ProcessingSettings settings;
        settings.selectedPreset = LoudnessPreset::builtIn().last();
        settings.customTargetLUFS = target;
        settings.truePeakCeiling = ceiling;
        settings.sampleRateMode = rateMode;
        settings.outputFormatMode = mode;
        AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(fileName)), fileName, format);
        if (premeasured) {
            const auto measured =
                m_analyzer->analyze(item.sourceURL, target, AnalysisOptions{}, makeCancellationToken());
            QVERIFY(measured.isOk());
            item.measurement = measured.value();
        }
        const OutputEncoding encoding =
            OutputEncoding::resolve(format, mode, OutputBitDepth::bit24, QFileInfo(fileName).suffix());
        const QString folder = m_out->filePath(QStringLiteral("Album/Disc 1"));
        const QString destination = folder + QLatin1Char('/') + QFileInfo(fileName).completeBaseName() +
                                    QLatin1Char('.') + encoding.fileExtension;

        const auto result =
            m_service->process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY2(result.isOk(), result.isOk() ? "" : qPrintable(result.error().detail));
        const ProcessingResult& record = result.value();
        QCOMPARE(record.outcome, outcome);
        QVERIFY(record.finalLUFS && record.appliedGain && record.truePeak && record.originalLUFS);
        QVERIFY(leftovers(folder).isEmpty());

        const auto before = AudioFixtures::measure(source(fileName));
        const auto after = AudioFixtures::measure(destination);
        QVERIFY(before && after);
        const QString levels = QStringLiteral("I %1 TP %2 LRA %3 → I %4 TP %5 LRA %6, planned %7 gain %8")
                                   .arg(before->integratedLUFS)
                                   .arg(before->truePeakDBTP)
                                   .arg(before->loudnessRangeLU)
                                   .arg(after->integratedLUFS)
                                   .arg(after->truePeakDBTP)
                                   .arg(after->loudnessRangeLU)
                                   .arg(*record.finalLUFS)
                                   .arg(*record.appliedGain);
        QVERIFY2(std::abs(after->integratedLUFS - *record.finalLUFS) <= 0.3, qPrintable(levels));
        QVERIFY2(after->truePeakDBTP <= ceiling + 0.3, qPrintable(levels));
        // One fixed gain: the range stays and the peak moves by the gain like the loudness does.
        QVERIFY2(std::abs(after->loudnessRangeLU - before->loudnessRangeLU) <= 0.5, qPrintable(levels));
        if (mode != OutputFormatMode::mp3 && format != SourceAudioFormat::mp3 && format != SourceAudioFormat::m4a) {
            QVERIFY2(std::abs(after->truePeakDBTP - (before->truePeakDBTP + *record.appliedGain)) <= 0.3,
                     qPrintable(levels));
        }
        QCOMPARE(after->sampleRate, rate);
        // What the verification reports is what an independent meter reads in the placed file.
        QVERIFY(record.measuredLUFS && record.measuredTruePeak);
        QVERIFY2(std::abs(*record.measuredLUFS - after->integratedLUFS) <= 0.15, qPrintable(levels));
        QVERIFY2(std::abs(*record.measuredTruePeak - after->truePeakDBTP) <= 0.25, qPrintable(levels));
        QVERIFY(record.sourceTruePeak && record.loudnessRange);
        // The report's Final LUFS and True peak are the output's own reading; the plan stays beside them.
        QCOMPARE(record.finalLUFS, record.measuredLUFS);
        QCOMPARE(record.truePeak, record.measuredTruePeak);
        QVERIFY(record.plannedLUFS && record.plannedTruePeak);
        if (outcome == ProcessingOutcome::peakLimited) {
            QVERIFY(*record.plannedLUFS < target - 0.05);
            QCOMPARE(*record.plannedTruePeak, ceiling);
            QVERIFY(!record.warnings.isEmpty());
            QCOMPARE(record.warnings.first(), JobWarning::peakLimited(-14));
        } else {
            QCOMPARE(*record.plannedLUFS, target);
            QCOMPARE(record.warnings, {});
            // Called reached only when an independent meter agrees.
            const double tolerance = encoding.isLossy() ? LoudnessProcessingService::lossyLoudnessTolerance
                                                        : LoudnessProcessingService::pcmLoudnessTolerance;
            QVERIFY2(std::abs(after->integratedLUFS - target) <= tolerance, qPrintable(levels));
        }
    }

    // The rows cover rendering with and without a gain, and a change of container from MP4 to MP3,
    // where the picture is stored in quite another way.
    void coverPictureSurvives_data()
    {
        QTest::addColumn<OutputFormatMode>("mode");
        QTest::addColumn<bool>("normalize");
        QTest::newRow("m4a normalised") << OutputFormatMode::keepOriginal << true;
        QTest::newRow("m4a converted") << OutputFormatMode::keepOriginal << false;
        QTest::newRow("to mp3") << OutputFormatMode::mp3 << true;
    }
    void coverPictureSurvives()
    {
        QFETCH(OutputFormatMode, mode);
        QFETCH(bool, normalize);
        ProcessingSettings settings;
        settings.normalizeLoudness = normalize;
        AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(QStringLiteral("cover.m4a"))),
                                                 QStringLiteral("cover.m4a"), SourceAudioFormat::m4a);
        const OutputEncoding encoding =
            OutputEncoding::resolve(SourceAudioFormat::m4a, mode, OutputBitDepth::bit16, QStringLiteral("m4a"));
        const QString destination = m_out->filePath(QStringLiteral("cover.") + encoding.fileExtension);
        const auto result =
            m_service->process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY(result.isOk());
        // Equality byte for byte means the picture was carried over as it was; decoding and
        // encoding it again would almost surely give other bytes.
        QCOMPARE(attachedPicture(destination), m_coverBytes);
    }

    void conversionOnly()
    {
        ProcessingSettings settings;
        settings.normalizeLoudness = false;
        settings.sampleRateMode = SampleRateMode::rate48000;
        settings.bitDepth = OutputBitDepth::bit16;
        AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(QStringLiteral("tone44.aiff"))),
                                                 QStringLiteral("tone44.aiff"), SourceAudioFormat::aiff);
        item.measurement = LoudnessMeasurement{-29, -26, 0, -39, 0};
        const OutputEncoding encoding = OutputEncoding::resolve(SourceAudioFormat::aiff, OutputFormatMode::wav,
                                                                OutputBitDepth::bit16, QStringLiteral("aiff"));
        const QString destination = m_out->filePath(QStringLiteral("tone44.wav"));
        const auto result =
            m_service->process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY(result.isOk());
        QCOMPARE(result.value(), (ProcessingResult{QStringLiteral("tone44.aiff"),
                                                   QStringLiteral("tone44.wav"),
                                                   std::nullopt,
                                                   std::nullopt,
                                                   std::nullopt,
                                                   std::nullopt,
                                                   ProcessingOutcome::success,
                                                   {}}));
        const auto before = AudioFixtures::measure(source(QStringLiteral("tone44.aiff")));
        const auto after = AudioFixtures::measure(destination);
        QVERIFY(before && after);
        QVERIFY(std::abs(after->integratedLUFS - before->integratedLUFS) <= 0.2);
        QCOMPARE(after->sampleRate, 48000);
    }

    void existingDestinationIsKept()
    {
        const QString destination = m_out->filePath(QStringLiteral("tone.wav"));
        // The destination is occupied before the render starts. It is closed so that its bytes are
        // on disk, and the same object is opened again at the end to prove that they are
        // untouched.
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();
        ProcessingSettings settings;
        settings.selectedPreset = LoudnessPreset::builtIn().last();
        settings.customTargetLUFS = -20;
        AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(QStringLiteral("tone.wav"))),
                                                 QStringLiteral("tone.wav"), SourceAudioFormat::wav);
        const auto result = m_service->process(item, QUrl::fromLocalFile(destination), wavEncoding(), settings,
                                               makeCancellationToken());
        QVERIFY(result.isOk());
        // The clash is solved by numbering the new file, and the result reports the name actually
        // used, not the one asked for.
        QCOMPARE(result.value().outputFileName, QStringLiteral("tone 2.wav"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an older file"));
        const auto after = AudioFixtures::measure(m_out->filePath(QStringLiteral("tone 2.wav")));
        QVERIFY(after);
        QVERIFY(std::abs(after->integratedLUFS - -20) <= 0.3);
    }

    // Tags in bytes that are not UTF-8 travel untouched; a render the engine refuses keeps the engine's words.
    void latin1TagAndRefusedRender()
    {
        const QString path = m_out->filePath(QStringLiteral("tagged.wav"));
        QVERIFY(AudioFixtures::makeTone(path, 1, -26, 48000,
                                        {QStringLiteral("-metadata"), QStringLiteral("title=CafXX Ol\u00e9")}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf("CafXX");
        QVERIFY(at > 0);
        bytes[at + 3] = char(0xE9);
        bytes[at + 4] = char(0xE8);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        ProcessingSettings settings;
        settings.normalizeLoudness = false;
        AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(path), QStringLiteral("tagged.wav"), SourceAudioFormat::wav);
        const QString output = m_out->filePath(QStringLiteral("out.wav"));
        QVERIFY(m_service->process(item, QUrl::fromLocalFile(output), wavEncoding(), settings, makeCancellationToken())
                    .isOk());
        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains(QByteArray("Caf\xE9\xE8 Ol")));

        // No container the engine knows.
        const OutputEncoding broken{QStringLiteral("wav"), static_cast<EngineContainer>(99), 24};
        const auto result = m_service->process(item, QUrl::fromLocalFile(m_out->filePath(QStringLiteral("x.wav"))),
                                               broken, settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        const auto& error = result.error();
        QCOMPARE(error.kind, JobError::Kind::damagedSource);
        QVERIFY2(error.detail.contains(QStringLiteral("unknown container")), qPrintable(error.detail));
        QVERIFY(leftovers(m_out->path()).isEmpty());
    }

    void failedAndCancelledRendersLeaveNothing_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<JobError::Kind>("kind");
        QTest::newRow("undecodable source") << QStringLiteral("notes.wav") << false << JobError::Kind::damagedSource;
        QTest::newRow("cancelled conversion") << QStringLiteral("wide.wav") << true << JobError::Kind::cancelled;
    }
    void failedAndCancelledRendersLeaveNothing()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, cancelled);
        QFETCH(JobError::Kind, kind);
        ProcessingSettings settings;
        // No measurement check before a conversion: the render starts and is terminated.
        settings.normalizeLoudness = !cancelled;
        AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(source(fileName)), fileName, SourceAudioFormat::wav);
        item.measurement = LoudnessMeasurement{-20, -10, 3, -30, 0};
        auto token = makeCancellationToken();
        if (cancelled) {
            token->cancel();
        }
        const QString destination = m_out->filePath(QStringLiteral("out.wav"));
        const auto result = m_service->process(item, QUrl::fromLocalFile(destination), wavEncoding(), settings, token);
        QVERIFY(!result.isOk());
        const auto& error = result.error();
        QCOMPARE(error.kind, kind);
        if (kind == JobError::Kind::damagedSource) {
            QVERIFY(!error.detail.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(leftovers(m_out->path()).isEmpty());
    }

    // A lossy encoder can push peaks past what it was fed: the engine's verification sees it and renders again
    // with the gain lowered by the overshoot, at most twice, measuring each.
    void lossyOvershootGetsACorrectiveRender()
    {
        auto renderer = std::make_shared<CountingRenderer>(m_renderer);
        LoudnessProcessingService service(renderer, m_analyzer, true);
        ProcessingSettings settings;
        settings.selectedPreset = LoudnessPreset::builtIn().last();
        settings.customTargetLUFS = -14;
        settings.truePeakCeiling = -1;
        settings.outputFormatMode = OutputFormatMode::mp3;
        const AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(QStringLiteral("bursts.wav"))),
                                                       QStringLiteral("bursts.wav"), SourceAudioFormat::wav);
        const OutputEncoding encoding =
            OutputEncoding::resolve(SourceAudioFormat::wav, OutputFormatMode::mp3, OutputBitDepth::bit24, u"wav"_s);
        const QString destination = m_out->filePath(QStringLiteral("bursts.mp3"));
        const auto result =
            service.process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY(result.isOk());
        const ProcessingResult& record = result.value();

        // One request: the engine renders, measures and renders again.
        QCOMPARE(renderer->calls().size(), 1);
        const EngineRendered written = renderer->answers().value(0);
        QVERIFY2(written.renders >= 2 && written.renders <= 1 + CorrectiveRenders::maxLossyCorrections,
                 qPrintable(QString::number(written.renders)));
        const double first = renderer->calls().first().renderSpec.gainDB;
        const double last = written.gainDB;
        QVERIFY2(last < first - CorrectiveRenders::lossyPeakTolerance,
                 qPrintable(QStringLiteral("gains %1 … %2").arg(first).arg(last)));
        QCOMPARE(record.outcome, ProcessingOutcome::peakLimited);
        QVERIFY(!record.warnings.isEmpty());
        QCOMPARE(*record.appliedGain, last);
        QVERIFY(leftovers(m_out->path()).isEmpty());

        const auto after = AudioFixtures::measure(destination);
        QVERIFY(after);
        QVERIFY(record.measuredTruePeak);
        QVERIFY2(std::abs(*record.measuredTruePeak - after->truePeakDBTP) <= 0.25,
                 qPrintable(QStringLiteral("%1 vs %2").arg(*record.measuredTruePeak).arg(after->truePeakDBTP)));
    }

    // Clicks 27 dB over a quiet tone, with 3 dB allowed to the limiter: the target is out of reach. The output
    // says so (not a success), its numbers are the file's own (ffmpeg's loudness, a 64x reference's true peak),
    // and the limiter took no more than its allowance.
    void limitedShortOfTheTargetSaysSo_data()
    {
        QTest::addColumn<OutputFormatMode>("mode");
        QTest::addColumn<QString>("extension");
        QTest::newRow("24-bit WAV") << OutputFormatMode::keepOriginal << u"wav"_s;
        QTest::newRow("MP3") << OutputFormatMode::mp3 << u"mp3"_s;
    }
    void limitedShortOfTheTargetSaysSo()
    {
        QFETCH(OutputFormatMode, mode);
        QFETCH(QString, extension);
        ProcessingSettings settings;
        settings.selectedPreset = LoudnessPreset::builtIn().last();
        settings.customTargetLUFS = -16;
        settings.truePeakCeiling = -1;
        settings.limitPeaks = true;
        settings.limiterAllowanceDB = 3;
        settings.outputFormatMode = mode;
        const AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(QStringLiteral("spiky.wav"))),
                                                       QStringLiteral("spiky.wav"), SourceAudioFormat::wav);
        const OutputEncoding encoding =
            OutputEncoding::resolve(SourceAudioFormat::wav, mode, OutputBitDepth::bit24, u"wav"_s);
        const QString destination = m_out->filePath(u"spiky."_s + extension);
        const auto result =
            m_service->process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY(result.isOk());
        const ProcessingResult& record = result.value();
        QCOMPARE(record.outcome, ProcessingOutcome::peakLimited);
        QVERIFY(record.limiterReduction && *record.limiterReduction <= 3.0 + 1e-6);

        const auto after = AudioFixtures::measure(destination);
        QVERIFY(after && record.measuredLUFS && record.measuredTruePeak);
        QVERIFY2(std::abs(*record.measuredLUFS - after->integratedLUFS) <= 0.2,
                 qPrintable(u"%1 vs %2"_s.arg(*record.measuredLUFS).arg(after->integratedLUFS)));
        QVERIFY2(after->integratedLUFS < -16.5, qPrintable(QString::number(after->integratedLUFS)));

        const QString raw = m_out->filePath(u"decoded.f32"_s);
        QCOMPARE(AudioFixtures::runFFmpeg(
                     {u"-v"_s, u"error"_s, u"-i"_s, destination, u"-f"_s, u"f32le"_s, u"-ac"_s, u"1"_s, raw})
                     .exitCode,
                 0);
        QFile file(raw);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        TestSignals::Audio decoded{1, after->sampleRate, std::vector<float>(std::size_t(bytes.size()) / sizeof(float))};
        std::memcpy(decoded.samples.data(), bytes.constData(), decoded.samples.size() * sizeof(float));
        const double reference = TruePeakReference::truePeakDB(decoded);
        QVERIFY2(std::abs(reference - *record.measuredTruePeak) <= 0.1,
                 qPrintable(u"reference %1, ours %2"_s.arg(reference).arg(*record.measuredTruePeak)));
        // The PCM file holds its ceiling; the encoder's own overshoot was taken off once.
        QVERIFY2(reference <= -1.0 + (encoding.isLossy() ? lossyPeakSlack : 0.02),
                 qPrintable(QString::number(reference)));
    }

    // Speech whose peaks ask the limiter for 5 of its 6 dB at -14: the loudness it takes is made up from the
    // render's own reading, and the file lands on the target by ffmpeg's meter, under the ceiling by a 64x
    // reference.
    void limitedSpeechReachesTheTarget_data()
    {
        QTest::addColumn<OutputFormatMode>("mode");
        QTest::addColumn<QString>("extension");
        QTest::newRow("24-bit WAV") << OutputFormatMode::keepOriginal << u"wav"_s;
        QTest::newRow("FLAC") << OutputFormatMode::flac << u"flac"_s;
    }
    void limitedSpeechReachesTheTarget()
    {
        QFETCH(OutputFormatMode, mode);
        QFETCH(QString, extension);
        TestSignals::Audio speech = TestSignals::material("speech 18", 2, 48000);
        TestSignals::scale(speech, -12);
        const QString raw = m_out->filePath(u"speech.f32"_s);
        QFile rawFile(raw);
        QVERIFY(rawFile.open(QIODevice::WriteOnly));
        rawFile.write(reinterpret_cast<const char*>(speech.samples.data()),
                      qint64(speech.samples.size() * sizeof(float)));
        rawFile.close();
        const QString sourcePath = m_out->filePath(u"speech.wav"_s);
        QCOMPARE(AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-f"_s, u"f32le"_s, u"-ar"_s, u"48000"_s, u"-ac"_s,
                                           u"2"_s, u"-i"_s, raw, u"-c:a"_s, u"pcm_s24le"_s, sourcePath})
                     .exitCode,
                 0);

        ProcessingSettings settings;
        settings.selectedPreset = LoudnessPreset::builtIn().last();
        settings.customTargetLUFS = -14;
        settings.truePeakCeiling = -1;
        settings.limitPeaks = true;
        settings.limiterAllowanceDB = 6;
        settings.outputFormatMode = mode;
        const AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(sourcePath), u"speech.wav"_s, SourceAudioFormat::wav);
        const OutputEncoding encoding =
            OutputEncoding::resolve(SourceAudioFormat::wav, mode, OutputBitDepth::bit24, u"wav"_s);
        const QString destination = m_out->filePath(u"Out/speech."_s + extension);
        const auto result =
            m_service->process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY2(result.isOk(), result.isOk() ? "" : qPrintable(result.error().detail));
        const ProcessingResult& record = result.value();
        const auto after = AudioFixtures::measure(destination);
        QVERIFY(after);
        const QString levels = u"%1 LUFS, limiter %2 dB, gain %3"_s.arg(after->integratedLUFS)
                                   .arg(record.limiterReduction.value_or(0))
                                   .arg(record.appliedGain.value_or(0));
        QCOMPARE(record.outcome, ProcessingOutcome::success);
        QVERIFY2(record.limiterReduction && *record.limiterReduction > 3 && *record.limiterReduction <= 6.0 + 1e-6,
                 qPrintable(levels));
        QVERIFY2(std::abs(after->integratedLUFS - -14.0) <= 0.5, qPrintable(levels));

        const QString decodedPath = m_out->filePath(u"decoded.f32"_s);
        QCOMPARE(AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-i"_s, destination, u"-f"_s, u"f32le"_s, decodedPath})
                     .exitCode,
                 0);
        QFile decodedFile(decodedPath);
        QVERIFY(decodedFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = decodedFile.readAll();
        TestSignals::Audio decoded{2, 48000, std::vector<float>(std::size_t(bytes.size()) / sizeof(float))};
        std::memcpy(decoded.samples.data(), bytes.constData(), decoded.samples.size() * sizeof(float));
        const double reference = TruePeakReference::truePeakDB(decoded);
        // Within what the two filters' ripples may differ; and what the job reports is the file's own.
        QVERIFY2(reference <= -1.0 + 0.02,
                 qPrintable(u"reference %1, ours %2"_s.arg(reference).arg(record.measuredTruePeak.value_or(0))));
        QVERIFY(record.measuredTruePeak);
        QVERIFY2(std::abs(reference - *record.measuredTruePeak) <= 0.1,
                 qPrintable(u"reference %1, ours %2"_s.arg(reference).arg(*record.measuredTruePeak)));
    }

    // An output that does not measure as planned (here the stored measurement is off by 6 dB, as after an edit in
    // place that kept the file's size and time) is still placed, but ends as a warning saying so.
    void offPlanOutputEndsAsAWarning_data()
    {
        QTest::addColumn<double>("misread");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("6 dB quieter") << 6.0 << QStringList{QStringLiteral("The output measures ")};
        QTest::newRow("6 dB louder, over the ceiling")
            << -6.0 << QStringList{QStringLiteral("The output measures "), QStringLiteral("true peak measures ")};
    }
    void offPlanOutputEndsAsAWarning()
    {
        QFETCH(double, misread);
        QFETCH(QStringList, expected);
        ProcessingSettings settings;
        settings.selectedPreset = LoudnessPreset::builtIn().last();
        settings.customTargetLUFS = -16;
        settings.truePeakCeiling = -1;
        AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(QStringLiteral("spiky.wav"))),
                                                 QStringLiteral("spiky.wav"), SourceAudioFormat::wav);
        const auto measured = m_analyzer->analyze(item.sourceURL, -16, {}, makeCancellationToken());
        QVERIFY(measured.isOk());
        LoudnessMeasurement misreading = measured.value();
        misreading.inputI += misread;
        misreading.inputTP += misread;
        item.measurement = misreading;
        const QString destination = m_out->filePath(QStringLiteral("spiky.wav"));
        const auto result = m_service->process(item, QUrl::fromLocalFile(destination), wavEncoding(), settings,
                                               makeCancellationToken());
        QVERIFY(result.isOk());
        const ProcessingResult& record = result.value();
        QVERIFY(QFileInfo::exists(destination));
        const QString warnings = StatusText::warnings(record.warnings);
        QVERIFY(!warnings.isEmpty());
        for (const QString& part : expected) {
            QVERIFY2(warnings.contains(part), qPrintable(warnings));
        }
        if (expected.size() == 1) {
            QVERIFY(!warnings.contains(QStringLiteral("true peak measures")));
        }
        const auto after = AudioFixtures::measure(destination);
        QVERIFY(after && record.measuredLUFS);
        QVERIFY(std::abs(*record.measuredLUFS - after->integratedLUFS) <= 0.15);
        QVERIFY(std::abs(*record.measuredLUFS - *record.plannedLUFS) > LoudnessProcessingService::pcmLoudnessTolerance);
        QVERIFY(record.outcome != ProcessingOutcome::success);
    }

    // A render the engine cannot finish leaves nothing behind and says why: a cancel midway through the file,
    // a source cut short after its header promised more, a disk that fills up.
    void interruptedRenders_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<JobError::Kind>("kind");
        QTest::newRow("cancelled midway") << QStringLiteral("cancel") << JobError::Kind::cancelled;
        QTest::newRow("truncated mp3") << QStringLiteral("mp3") << JobError::Kind::damagedSource;
        QTest::newRow("truncated m4a") << QStringLiteral("m4a") << JobError::Kind::damagedSource;
        QTest::newRow("disk fills up") << QStringLiteral("full") << JobError::Kind::diskFull;
    }
    void interruptedRenders()
    {
        QFETCH(QString, what);
        QFETCH(JobError::Kind, kind);
        auto renderer = std::make_shared<CountingRenderer>(m_renderer);
        renderer->cancelMidway = what == QLatin1String("cancel");
        LoudnessProcessingService service(renderer, m_analyzer, true);
        ProcessingSettings settings;
        settings.normalizeLoudness = false;
        QString sourcePath = source(QStringLiteral("wide.wav"));
        SourceAudioFormat format = SourceAudioFormat::wav;
        OutputEncoding encoding = wavEncoding();
        if (what == QLatin1String("mp3") || what == QLatin1String("m4a")) {
            sourcePath = m_out->filePath(QStringLiteral("cut.") + what);
            QVERIFY(AudioFixtures::makeTone(sourcePath, 4, -20, 44100));
            QFile cut(sourcePath);
            QVERIFY(cut.resize(cut.size() * 6 / 10));
            format = what == QLatin1String("mp3") ? SourceAudioFormat::mp3 : SourceAudioFormat::m4a;
            encoding = OutputEncoding::resolve(format, OutputFormatMode::keepOriginal, OutputBitDepth::bit24, what);
        }
        QString folder = m_out->filePath(QStringLiteral("written"));
        QVERIFY(QDir().mkpath(folder));
        std::unique_ptr<TinyDisk> disk;
        if (what == QLatin1String("full")) {
            disk = std::make_unique<TinyDisk>(folder);
            if (!disk->isMounted()) {
                QSKIP("mounting a small tmpfs needs root");
            }
        }
        const AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(sourcePath), QFileInfo(sourcePath).fileName(), format);
        const QString destination = folder + QStringLiteral("/out.") + encoding.fileExtension;
        const auto result =
            service.process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        const auto& error = result.error();
        QVERIFY2(error.kind == kind, qPrintable(error.detail));
        QCOMPARE(renderer->calls().size(), 1);
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(leftovers(folder).isEmpty());
    }

    // A written file the engine cannot read back is not put in place. With test requests on, the engine garbles
    // each output named "sonavel-garble-…" before it verifies it.
    void unreadableOutputFailsTheJob()
    {
        EnginePool::Options options;
        options.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
        options.arguments = {QString::fromLatin1(EngineProtocol::testRequestsFlag)};
        const auto pool = std::make_shared<EnginePool>(options);
        const LoudnessProcessingService service(std::make_shared<EngineRenderService>(pool), m_analyzer, true);
        ProcessingSettings settings;
        settings.outputFormatMode = OutputFormatMode::mp3;
        const AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(source(QStringLiteral("tone.wav"))),
                                                       QStringLiteral("tone.wav"), SourceAudioFormat::wav);
        const QString destination = m_out->filePath(QStringLiteral("sonavel-garble-tone.mp3"));
        const OutputEncoding encoding =
            OutputEncoding::resolve(SourceAudioFormat::wav, OutputFormatMode::mp3, OutputBitDepth::bit24, u"wav"_s);
        const auto result =
            service.process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        const auto& error = result.error();
        QCOMPARE(error.kind, JobError::Kind::writeFailed);
        QVERIFY2(error.detail.startsWith(QStringLiteral("The written file could not be read back: ")),
                 qPrintable(error.detail));
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(leftovers(m_out->path()).isEmpty());
    }

    // Damaged and hostile sources fail as damaged and say why, in the item's language; accepted damage
    // renders with a warning; sources once taken for a full disk render.
    void damagedSources_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("acceptDamaged");
        QTest::addColumn<bool>("russian");
        // What the failure's text starts with; empty when the file renders.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("warning");
        QTest::newRow("cut wav") << u"cut.wav"_s << false << false
                                 << u"The file ends at 0:02 of the 0:04 its header promises"_s << QString();
        QTest::newRow("cut wav, ru") << u"cut.wav"_s << false << true
                                     << u"Файл обрывается на 0:02 из 0:04, обещанных его заголовком"_s << QString();
        QTest::newRow("flac missing its last 100 bytes")
            << u"cut.flac"_s << false << false << u"The file is damaged: could not decode 0:01."_s << QString();
        QTest::newRow("m4a with undecodable packets")
            << u"dropped.m4a"_s << false << false << u"The file is damaged: could not decode 0:01."_s << QString();
        QTest::newRow("m4a with undecodable packets, ru")
            << u"dropped.m4a"_s << false << true << u"Файл повреждён: не удалось декодировать 0:01."_s << QString();
        QTest::newRow("m4a with undecodable packets, accepted")
            << u"dropped.m4a"_s << true << false << QString() << u"Rendered although damaged: could not decode 0:01."_s;
        QTest::newRow("concat text named .wav")
            << u"innocent.wav"_s << false << false << u"This is not a supported audio file"_s << QString();
        QTest::newRow("header saying 1 Hz") << u"one-hertz.wav"_s << false << false << u"/"_s << QString();
        QTest::newRow("mkv with an attached cover") << u"cover.mkv"_s << false << false << QString() << QString();
        QTest::newRow("mp3 named .wav") << u"mp3.wav"_s << false << false << QString() << QString();
    }
    void damagedSources()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, acceptDamaged);
        QFETCH(bool, russian);
        QFETCH(QString, failure);
        QFETCH(QString, warning);
        const QString sourcePath = m_out->filePath(fixture);
        const QString tone = m_out->filePath(u"tone.source"_s);
        if (fixture == u"cut.wav"_s) {
            QVERIFY(AudioFixtures::makeTone(tone + u".wav"_s, 4, -20, 48000, {u"-c:a"_s, u"pcm_s16le"_s}));
            QVERIFY(damagedCopy(tone + u".wav"_s, sourcePath, 0.5, 0, true));
        } else if (fixture == u"cut.flac"_s) {
            QVERIFY(AudioFixtures::makeTone(tone + u".flac"_s, 2, -20, 48000));
            QVERIFY(damagedCopy(tone + u".flac"_s, sourcePath, 1.0, 0, false));
            QFile cut(sourcePath);
            QVERIFY(cut.resize(cut.size() - 100));
        } else if (fixture == u"dropped.m4a"_s) {
            QVERIFY(AudioFixtures::makeTone(tone + u".m4a"_s, 3, -20, 44100));
            // 600 bytes in the middle of the audio: a few AAC packets no decoder takes.
            QVERIFY(damagedCopy(tone + u".m4a"_s, sourcePath, 0.55, 600, false));
        } else if (fixture == u"innocent.wav"_s) {
            QVERIFY(AudioFixtures::makeTone(m_out->filePath(u"secret.wav"_s), 1, -20));
            QFile text(sourcePath);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("ffconcat version 1.0\nfile secret.wav\n");
        } else if (fixture == u"one-hertz.wav"_s) {
            QVERIFY(AudioFixtures::makeTone(tone + u".wav"_s, 1, -20, 48000, {u"-c:a"_s, u"pcm_s16le"_s}));
            QFile in(tone + u".wav"_s);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            QCOMPARE(bytes.mid(12, 4), QByteArray("fmt "));
            const char oneHertz[4] = {1, 0, 0, 0};
            bytes.replace(24, 4, QByteArray(oneHertz, 4));
            QFile out(sourcePath);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        } else if (fixture == u"cover.mkv"_s) {
            QVERIFY(AudioFixtures::makeTone(sourcePath, 2, -20, 48000,
                                            {u"-attach"_s, source(u"cover.png"_s), u"-metadata:s:t"_s,
                                             u"mimetype=image/png"_s, u"-c:a"_s, u"flac"_s}));
        } else if (fixture == u"mp3.wav"_s) {
            QVERIFY(AudioFixtures::makeTone(sourcePath, 2, -20, 44100, {u"-f"_s, u"mp3"_s}));
        }
        const auto format = SourceAudioFormats::fromRawValue(QFileInfo(fixture).suffix());
        QVERIFY(format);
        const OutputEncoding encoding = OutputEncoding::resolve(*format, OutputFormatMode::keepOriginal,
                                                                OutputBitDepth::bit24, QFileInfo(fixture).suffix());
        ProcessingSettings settings;
        settings.normalizeLoudness = false;
        settings.acceptDamaged = acceptDamaged;
        const AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(sourcePath), fixture, *format);
        QString folder = m_out->filePath(u"written"_s);
        const QString destination = folder + u"/out."_s + encoding.fileExtension;
        const auto result =
            m_service->process(item, QUrl::fromLocalFile(destination), encoding, settings, makeCancellationToken());
        QVERIFY(leftovers(folder).isEmpty());
        // Put in words when shown, in the language chosen then.
        LanguageManager::installShared(std::make_unique<LanguageManager>(
            m_out->filePath(u"settings.ini"_s), QStringList{russian ? u"ru-RU"_s : u"en-US"_s}));
        LanguageManager::shared().setSelection(russian ? AppLanguage::system : AppLanguage::en);
        const auto english = qScopeGuard([] { LanguageManager::shared().setSelection(AppLanguage::en); });
        if (!failure.isEmpty()) {
            QVERIFY(!result.isOk());
            const FriendlyError shown = ErrorTranslator::translate(result.error(), fixture);
            const QString details = shown.details.value_or(QString());
            QCOMPARE(shown.message, ErrorTranslator::translate(JobError::damagedSource({}), fixture).message);
            QVERIFY2(failure == u"/"_s || details.startsWith(failure), qPrintable(details));
            QVERIFY(!QFileInfo::exists(destination));
            return;
        }
        if (!result.isOk()) {
            QFAIL(qPrintable(result.error().detail));
        }
        QVERIFY(QFileInfo::exists(destination));
        QCOMPARE(StatusText::warnings(result.value().warnings).left(warning.size()), warning);
        if (fixture == u"cover.mkv"_s) {
            // The cover stays an attachment: read back as a video track, it would hide the file's length, and the
            // engine's check of the written length would have failed the job.
            QFile png(source(u"cover.png"_s));
            QVERIFY(png.open(QIODevice::ReadOnly));
            QCOMPARE(attachedPicture(destination), png.readAll());
        }
    }

    // Someone who can write to the output folder swaps the render's file for a link or a file of their own:
    // nothing is verified, changed or placed through it.
    void swappedOutputIsNotPlaced_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link to another file") << true;
        QTest::newRow("another file") << false;
    }
    void swappedOutputIsNotPlaced()
    {
        QFETCH(bool, link);
        const QString victim = m_out->filePath(u"private.wav"_s);
        QVERIFY(AudioFixtures::makeTone(victim, 1, -20));
        QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0600) == 0);
        const QString folder = m_out->filePath(u"shared"_s);
        QVERIFY(QDir().mkpath(folder));
        auto renderer = std::make_shared<CountingRenderer>(m_renderer);
        LoudnessProcessingService service(renderer, m_analyzer, true);
        QString movedAway;
        renderer->afterRender = [&](const QString& partPath) {
            movedAway = partPath + u".moved"_s;
            QVERIFY(QFile::rename(partPath, movedAway));
            if (link) {
                QVERIFY(QFile::link(victim, partPath));
            } else {
                QVERIFY(QFile::copy(victim, partPath));
            }
        };
        ProcessingSettings settings;
        const AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(source(u"tone.wav"_s)), u"tone.wav"_s, SourceAudioFormat::wav);
        const QString destination = folder + u"/tone.wav"_s;
        const auto result =
            service.process(item, QUrl::fromLocalFile(destination), wavEncoding(), settings, makeCancellationToken());
        QVERIFY(!result.isOk());
        QCOMPARE(result.error().kind, JobError::Kind::outputChanged);
        QVERIFY(!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink());
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(victim).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
    }

private:
    // Builds a path only, so it serves both for making a fixture and for reading it.
    QString source(const QString& name) const { return m_sources.filePath(name); }
    // Chooses the WAV mode outright with 24 bits, for tests about failures and placement where the
    // format plays no part.
    static OutputEncoding wavEncoding()
    {
        return OutputEncoding::resolve(SourceAudioFormat::wav, OutputFormatMode::wav, OutputBitDepth::bit24,
                                       QStringLiteral("wav"));
    }

    // Lives as long as the test object, so the fixtures made in initTestCase remain for all tests
    // and are deleted at the very end.
    QTemporaryDir m_sources;
    std::unique_ptr<QTemporaryDir> m_out;
    std::shared_ptr<LoudnessAnalysisService> m_analyzer;
    std::shared_ptr<EngineRenderService> m_renderer;
    std::shared_ptr<LoudnessProcessingService> m_service;
    QByteArray m_coverBytes;
};

QTEST_GUILESS_MAIN(TestProcessingRender)
#include "tst_processingrender.moc"
