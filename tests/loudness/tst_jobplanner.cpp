#include "files/FilePaths.h"
#include "files/OutputPathService.h"
#include "loudness/JobPlanner.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Plans over the real path service: which items, in which order, under which names.
class TestJobPlanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plan_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QList<int>>("targets"); // rows of `sources`
        QTest::addColumn<bool>("toMP3");
        QTest::addColumn<QStringList>("destinations");

        // Three folders hold the same file name, the last differing only in its capital X, so in
        // one output folder all three compete for one name.
        const QStringList sameNames{u"/a/x.wav"_s, u"/b/x.wav"_s, u"/c/X.wav"_s};
        // The targets come as 2, 0, 1, yet the jobs follow the queue: row 0 keeps the plain name,
        // row 1 gets 2, row 2 gets 3 and its own capital.
        QTest::newRow("queue order numbers the later ones, letter case included")
            << sameNames << QList<int>{2, 0, 1} << false
            << QStringList{u"/out/x.wav"_s, u"/out/x 2.wav"_s, u"/out/X 3.wav"_s};
        QTest::newRow("an item left out reserves nothing")
            << sameNames << QList<int>{1} << false << QStringList{u"/out/x.wav"_s};
        QTest::newRow("the encoding gives the extension")
            << QStringList{u"/a/x.aiff"_s, u"/b/x.wav"_s} << QList<int>{0, 1} << true
            << QStringList{u"/out/x.mp3"_s, u"/out/x 2.mp3"_s};
    }

    void plan()
    {
        QFETCH(QStringList, sources);
        QFETCH(QList<int>, targets);
        QFETCH(bool, toMP3);
        QFETCH(QStringList, destinations);

        QList<AudioFileItem> queue;
        for (const QString& source : sources) {
            const QUrl url = QUrl::fromLocalFile(source);
            // The format is dereferenced unchecked, so a new row needs file names whose extension
            // sourceFormat recognises.
            queue.append(AudioFileItem::make(url, url.fileName(), *FilePaths::sourceFormat(url.fileName())));
        }
        QList<QUuid> targetIDs;
        for (int row : targets) {
            targetIDs.append(queue.at(row).id);
        }
        ProcessingSettings settings;
        if (toMP3) {
            settings.outputFormatMode = OutputFormatMode::mp3;
        }

        const QList<JobPlanner::Job> jobs =
            JobPlanner::plan(queue, targetIDs, settings, QUrl::fromLocalFile(u"/out"_s), OutputPathService());
        QStringList planned;
        for (const JobPlanner::Job& job : jobs) {
            planned.append(job.destination.toLocalFile());
        }
        QCOMPARE(planned, destinations);
    }

    // A run plans thousands of jobs at once: each keeps its place in the queue and its number among the names
    // handed out before it, letter case included.
    void manyJobsKeepTheirOrderAndNumbers()
    {
        constexpr int count = 1500;
        QList<AudioFileItem> queue;
        QList<QUuid> targetIDs;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            const QString stem = i % 2 == 0 ? u"take"_s : u"Take"_s;
            const QUrl url = QUrl::fromLocalFile(u"/src/%1/%2.wav"_s.arg(i).arg(stem));
            queue.append(AudioFileItem::make(url, url.fileName(), SourceAudioFormat::wav));
            targetIDs.append(queue.last().id);
            expected.append(i == 0 ? u"/out/take.wav"_s : u"/out/%1 %2.wav"_s.arg(stem).arg(i + 1));
        }
        const QList<JobPlanner::Job> jobs = JobPlanner::plan(queue, targetIDs, ProcessingSettings(),
                                                             QUrl::fromLocalFile(u"/out"_s), OutputPathService());
        QStringList planned;
        QList<QUuid> ids;
        for (const JobPlanner::Job& job : jobs) {
            planned.append(job.destination.toLocalFile());
            ids.append(job.item.id);
        }
        QCOMPARE(ids, targetIDs);
        QCOMPARE(planned, expected);
    }

    // A video written track by track to audio files: each track after the first is named after the first's file,
    // beside it, and numbered past what the run already handed out.
    void everyTrackIsNamedAfterTheFirst_data()
    {
        QTest::addColumn<QStringList>("sources"); // "path:tracks"
        QTest::addColumn<bool>("everyTrack");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("destinations");
        QTest::newRow("two videos of one name")
            << QStringList{u"/a/film.mkv:2"_s, u"/b/film.mp4:3"_s} << true << QString()
            << QStringList{u"/out/film.flac"_s, u"/out/film.track2.flac"_s, u"/out/film 2.flac"_s,
                           u"/out/film 2.track2.flac"_s, u"/out/film 2.track3.flac"_s};
        QTest::newRow("an audio file named like a track")
            << QStringList{u"/a/film.mkv:2"_s, u"/b/film.track2.wav:1"_s} << true << QString()
            << QStringList{u"/out/film.flac"_s, u"/out/film.track2.flac"_s, u"/out/film.track2 2.flac"_s};
        QTest::newRow("with a prefix") << QStringList{u"/a/film.mkv:2"_s} << true << u"N_"_s
                                       << QStringList{u"/out/N_film.flac"_s, u"/out/N_film.track2.flac"_s};
        QTest::newRow("the first track only")
            << QStringList{u"/a/film.mkv:2"_s} << false << QString() << QStringList{u"/out/film.flac"_s};
    }
    void everyTrackIsNamedAfterTheFirst()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, everyTrack);
        QFETCH(QString, prefix);
        QFETCH(QStringList, destinations);
        QList<AudioFileItem> queue;
        for (const QString& source : sources) {
            const QUrl url = QUrl::fromLocalFile(source.section(u':', 0, 0));
            AudioFileItem item = AudioFileItem::make(url, url.fileName(), *FilePaths::sourceFormat(url.fileName()));
            item.measurement = LoudnessMeasurement{-20, -1, 3, -30, 0};
            for (int number = 1; number <= source.section(u':', 1).toInt(); ++number) {
                TrackResult track;
                track.number = number;
                item.measurement->tracks.append(track);
            }
            queue.append(item);
        }
        QList<QUuid> targetIDs;
        for (const AudioFileItem& item : queue) {
            targetIDs.append(item.id);
        }
        ProcessingSettings settings;
        settings.outputFormatMode = OutputFormatMode::flac;
        settings.everyAudioTrack = everyTrack;
        settings.addPrefix = !prefix.isEmpty();
        settings.prefix = prefix;

        QStringList planned;
        for (const JobPlanner::Job& job :
             JobPlanner::plan(queue, targetIDs, settings, QUrl::fromLocalFile(u"/out"_s), OutputPathService())) {
            planned.append(job.destination.toLocalFile());
            for (const JobPlanner::Job::TrackOutput& track : job.trackOutputs) {
                planned.append(track.destination.toLocalFile());
                QCOMPARE(track.fingerprint, JobPlanner::trackFingerprint(job.fingerprint, track.track));
            }
        }
        QCOMPARE(planned, destinations);
    }
};

// No display is needed. The moc include after it belongs here because the Q_OBJECT class is
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestJobPlanner)
#include "tst_jobplanner.moc"
