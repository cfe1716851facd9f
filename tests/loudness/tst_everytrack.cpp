// A video's audio tracks written to audio files one by one, in the real engine: a failed track fails the job and
// names itself, keeping the files already placed; albums give the tracks one gain; one track is written as "first"
// writes it.
#include "AudioFixtures.h"

#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/LoudnessProcessingService.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The engine's renders, but the disk is full for the audio track `failing` (from 0).
class FailingTrackRenderer : public AudioRendering {
public:
    FailingTrackRenderer(std::shared_ptr<const AudioRendering> inner, int failing)
        : m_inner(std::move(inner))
        , m_failing(failing)
    {
    }
    Result<EngineRendered, JobError> render(const RenderJob& job, const CancellationTokenPtr& cancellation,
                                            const RenderProgressCallback& progress = {}) const override
    {
        if (job.renderSpec.audioTrack.value_or(0) == m_failing) {
            return JobError::diskFull(u"No space left on device"_s);
        }
        return m_inner->render(job, cancellation, progress);
    }
    Result<EngineTracks, JobError> measureTracks(const QString& path, bool dualMono,
                                                 const CancellationTokenPtr& cancellation,
                                                 const RenderProgressCallback& progress = {}) const override
    {
        return m_inner->measureTracks(path, dualMono, cancellation, progress);
    }

private:
    std::shared_ptr<const AudioRendering> m_inner;
    int m_failing;
};

} // namespace

class TestEveryTrack : public QObject {
    Q_OBJECT

    // An MKV of a second: tiny video, a quiet stereo FLAC track and, when `tracks` is 2, a loud mono AAC one.
    bool film(const QString& file, int tracks) const
    {
        QStringList arguments{u"-v"_s, u"error"_s,
                              u"-f"_s, u"lavfi"_s,
                              u"-i"_s, u"color=black:s=64x64:r=25:d=1"_s,
                              u"-f"_s, u"lavfi"_s,
                              u"-i"_s, u"sine=frequency=440:d=1,volume=-30dB,pan=stereo|c0=c0|c1=c0"_s};
        if (tracks > 1) {
            arguments << u"-f"_s << u"lavfi"_s << u"-i"_s << u"sine=frequency=1000:d=1,volume=-6dB"_s;
        }
        for (int input = 0; input <= tracks; ++input) {
            arguments << u"-map"_s << QString::number(input);
        }
        arguments << u"-c:v"_s << u"libx264"_s << u"-preset"_s << u"ultrafast"_s << u"-c:a"_s << u"aac"_s << u"-c:a:0"_s
                  << u"flac"_s << u"-y"_s << file;
        return AudioFixtures::runFFmpeg(arguments).exitCode == 0;
    }

    JobPlanner::Job job(const QString& source, const ProcessingSettings& settings) const
    {
        AudioFileItem item =
            AudioFileItem::make(QUrl::fromLocalFile(source), QFileInfo(source).fileName(), SourceAudioFormat::mkv);
        const OutputEncoding encoding =
            OutputEncoding::resolve(item.sourceFormat, settings.outputFormatMode, settings.bitDepth, u"mkv"_s);
        JobPlanner::Job planned{item, encoding, QUrl::fromLocalFile(m_out->filePath(u"film.flac"_s))};
        planned.everyAudioTrack = JobPlanner::writesEveryTrack(item, encoding, settings);
        return planned;
    }

    static ProcessingSettings everyTrackToFlac()
    {
        ProcessingSettings settings;
        settings.customTargetLUFS = -18;
        settings.selectedPreset = *LoudnessPreset::withId(u"custom"_s);
        settings.outputFormatMode = OutputFormatMode::flac;
        settings.everyAudioTrack = true;
        return settings;
    }

    QStringList written() const
    {
        return QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        EnginePool::Options engines;
        engines.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
        const auto pool = std::make_shared<EnginePool>(engines);
        m_analyzer = std::make_shared<LoudnessAnalysisService>(pool);
        m_engine = std::make_shared<EngineRenderService>(pool);
        QVERIFY(film(m_sources.filePath(u"two.mkv"_s), 2));
        QVERIFY(film(m_sources.filePath(u"one.mkv"_s), 1));
    }
    void init()
    {
        m_out.emplace();
        QVERIFY(m_out->isValid());
    }

    // The second track's render fails: the job fails naming it, the first track's file stays, nothing half-made.
    void aFailedTrackNamesItselfAndKeepsWhatWasWritten()
    {
        const auto failing = std::make_shared<FailingTrackRenderer>(m_engine, 1);
        const LoudnessProcessingService service(failing, m_analyzer, true);
        const ProcessingSettings settings = everyTrackToFlac();
        const auto result = service.process(job(m_sources.filePath(u"two.mkv"_s), settings), settings, nullptr);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, JobError::Kind::diskFull);
        QCOMPARE(result.error().track, 2);
        QCOMPARE(result.error().writtenOutputs, QStringList{u"film.flac"_s});
        QCOMPARE(written(), QStringList{u"film.flac"_s});
        const auto kept = AudioFixtures::measure(m_out->filePath(u"film.flac"_s));
        QVERIFY(kept && std::abs(kept->integratedLUFS + 18) <= 0.5);
    }

    // With albums on, the tracks of one file are one album: one gain, their distance kept.
    void albumGivesTheTracksOneGain()
    {
        const LoudnessProcessingService service(m_engine, m_analyzer, true);
        ProcessingSettings settings = everyTrackToFlac();
        settings.albumMode = AlbumMode::perFolder;
        const auto result = service.process(job(m_sources.filePath(u"two.mkv"_s), settings), settings, nullptr);
        QVERIFY2(result, result ? "" : qPrintable(result.error().detail));
        const QList<TrackResult>& tracks = result.value().tracks;
        QCOMPARE(tracks.size(), 2);
        QVERIFY(tracks.at(0).appliedGain && tracks.at(1).appliedGain);
        QVERIFY(std::abs(*tracks.at(0).appliedGain - *tracks.at(1).appliedGain) < 0.01);
        const auto quiet = AudioFixtures::measure(m_out->filePath(u"film.flac"_s));
        const auto loud = AudioFixtures::measure(m_out->filePath(u"film.track2.flac"_s));
        QVERIFY(quiet && loud);
        QVERIFY2(loud->integratedLUFS - quiet->integratedLUFS > 10,
                 qPrintable(u"%1 and %2"_s.arg(quiet->integratedLUFS).arg(loud->integratedLUFS)));
        QVERIFY(loud->truePeakDBTP <= settings.truePeakCeiling + 0.3);
    }

    // One audio track: the same file and row as "first".
    void oneTrackIsWrittenAsFirst()
    {
        const LoudnessProcessingService service(m_engine, m_analyzer, true);
        ProcessingSettings settings = everyTrackToFlac();
        const auto every = service.process(job(m_sources.filePath(u"one.mkv"_s), settings), settings, nullptr);
        QVERIFY(every);
        QCOMPARE(written(), QStringList{u"film.flac"_s});
        QVERIFY(every.value().tracks.isEmpty());
        settings.everyAudioTrack = false;
        QVERIFY(QFile::remove(m_out->filePath(u"film.flac"_s)));
        const auto first = service.process(job(m_sources.filePath(u"one.mkv"_s), settings), settings, nullptr);
        QVERIFY(first);
        QCOMPARE(every.value(), first.value());
    }

private:
    QTemporaryDir m_sources;
    std::optional<QTemporaryDir> m_out;
    std::shared_ptr<LoudnessAnalysisService> m_analyzer;
    std::shared_ptr<EngineRenderService> m_engine;
};

QTEST_GUILESS_MAIN(TestEveryTrack)
#include "tst_everytrack.moc"
