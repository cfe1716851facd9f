#include "cli/FolderWatch.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The watch's events: a burst of files in old and new folders all reported, removals too.
class TestFolderWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void burstInOldAndNewFolders()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(u"old"_s));
        FolderWatch watch;
        QSet<QString> touched;
        QSet<QString> gone;
        connect(&watch, &FolderWatch::fileTouched, this, [&](const QString& path) { touched.insert(path); });
        connect(&watch, &FolderWatch::fileGone, this, [&](const QString& path) { gone.insert(path); });
        QVERIFY(watch.start({dir.path()}));

        QSet<QString> written;
        // Files land in a folder made after the start before its watch can exist.
        for (const QString& folder : {u"old"_s, u"new"_s, u"new/deeper"_s}) {
            QVERIFY(QDir(dir.path()).mkpath(folder));
            for (int i = 0; i < 334; ++i) {
                const QString path = dir.filePath(folder + u"/take "_s + QString::number(i) + u".wav"_s);
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QCOMPARE(file.write("RIFF"), 4);
                written.insert(path);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT((touched & written).size(), written.size(), 30000);

        const QString removed = dir.filePath(u"new/deeper/take 7.wav"_s);
        QVERIFY(QFile::remove(removed));
        QTRY_VERIFY_WITH_TIMEOUT(gone.contains(removed), 30000);

        // A rescan reports what is there now, the removed file no more.
        touched.clear();
        watch.rescan();
        QCOMPARE(touched, written - QSet<QString>{removed});
    }
};

QTEST_GUILESS_MAIN(TestFolderWatch)
#include "tst_folder_watch.moc"
