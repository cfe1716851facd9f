/*
 * Checks which jobs are planned, in what order and under what names, by comparing destination
 * paths as one ordered list. Each row gives source paths, the chosen row numbers and the encoding;
 * plan() builds the queue, turns row numbers into item ids and hands both to the planner.
 */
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
};

// No display is needed. The moc include after it belongs here because the Q_OBJECT class is
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestJobPlanner)
#include "tst_jobplanner.moc"
