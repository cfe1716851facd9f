#include "ControllerFixture.h"

#include "loudness/AlbumPlanner.h"
#include "loudness/meter/GatedBlockHistogram.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A measurement of a steady signal at `loudness` LUFS, with the blocks an album is planned from.
LoudnessMeasurement steady(double loudness)
{
    GatedBlockHistogram histogram;
    for (int block = 0; block < 50; ++block) {
        histogram.add(std::pow(10.0, (loudness + 0.691) / 10.0));
    }
    LoudnessMeasurement measurement{loudness, loudness + 3, 2, loudness + 1, 0.2};
    const std::vector<std::uint8_t> bytes = histogram.toBytes();
    measurement.blockHistogram = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return measurement;
}

// Albums by folder, every file taken from a folder, with an output folder set.
void albumsPerFolder(ControllerFixture& f)
{
    f.setOutputFolder();
    ProcessingSettings settings = f.model->settings();
    settings.albumMode = AlbumMode::perFolder;
    f.model->setSettings(settings);
    f.importer->decorate = [](AudioFileItem& item, int) { item.fromFolder = true; };
}

} // namespace

// Album mode's order: each album renders once its own tracks are measured, while later albums are measured.
class TestControllerAlbums : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installTestLanguage(m_dir);
    }

    void eachAlbumRendersOnceItsOwnTracksAreMeasured()
    {
        ControllerFixture f;
        albumsPerFolder(f);
        f.model->importUnmeasured(
            ControllerFixture::urls({u"A/a1.wav"_s, u"A/a2.wav"_s, u"B/b1.wav"_s, u"B/b2.wav"_s}));
        f.model->process();

        // Three jobs at once: the first three tracks are measured, the fourth once one of them ends.
        QTRY_COMPARE(f.analyzer->gate.startedSorted(), (QStringList{u"a1.wav"_s, u"a2.wav"_s, u"b1.wav"_s}));
        f.analyzer->gate.release(u"a1.wav"_s, steady(-20));
        QTRY_COMPARE(f.analyzer->gate.started().size(), 4);
        // Half an album renders nothing.
        QCOMPARE(f.processor->gate.started(), QStringList{});

        // Album A renders while album B is still measured.
        f.analyzer->gate.release(u"a2.wav"_s, steady(-26));
        QTRY_COMPARE(f.processor->gate.started(), QStringList{u"a1.wav"_s});
        QCOMPARE(f.analyzer->gate.inFlight(), 2);
        QCOMPARE(f.itemNamed(u"b1.wav"_s).status, ProcessingStatus::analyzing());
        // The rest of album A takes the next free job, ahead of album B, whose tracks are not all measured.
        f.analyzer->gate.release(u"b1.wav"_s, steady(-18));
        QTRY_COMPARE(f.processor->gate.startedSorted(), (QStringList{u"a1.wav"_s, u"a2.wav"_s}));
        QCOMPARE(f.analyzer->gate.inFlight() + f.processor->gate.inFlight(), 3);

        f.analyzer->gate.release(u"b2.wav"_s, steady(-18));
        QTRY_COMPARE(f.processor->gate.started().size(), 3);
        for (const QString& name : {u"a1.wav"_s, u"a2.wav"_s, u"b1.wav"_s, u"b2.wav"_s}) {
            f.processor->gate.release(name, GatedProcessor::success());
        }
        QTRY_COMPARE(f.support->shown, 1);
        QCOMPARE(f.processor->gate.maxInFlight(), 3);
        QCOMPARE(f.model->completionSummary()->totalProcessed, 4);

        // Each album's gain is the one planning every album at once gives, its outputs named as then.
        const QHash<QString, AlbumGain> albums = AlbumPlanner::plan(f.model->queue(), f.model->settings());
        QCOMPARE(albums.size(), 2);
        const QHash<QString, double> gains = f.processor->plannedGains();
        for (const AudioFileItem& item : f.model->queue()) {
            const AlbumGain album = albums.value(AlbumPlanner::albumOf(item, AlbumMode::perFolder));
            QCOMPARE(gains.value(item.fileName()), album.gain);
            QCOMPARE(item.result->outputFileName, item.fileName());
        }
        QVERIFY(gains.value(u"a1.wav"_s) != gains.value(u"b1.wav"_s));
    }

    // Where one output's number could depend on whether another file is rendered (two albums' tracks of one name
    // landing in one folder), every album is measured before the first render, so the names are as they always were.
    void namesThatCouldShiftWaitForEveryAlbum()
    {
        ControllerFixture f;
        f.setOutputFolder();
        ProcessingSettings settings = f.model->settings();
        settings.albumMode = AlbumMode::perFolder;
        settings.outputFormatMode = OutputFormatMode::wav;
        f.model->setSettings(settings);
        f.importer->decorate = [](AudioFileItem& item, int) {
            item.fromFolder = true;
            item.relativePath = item.fileName();
        };
        f.model->importUnmeasured(ControllerFixture::urls({u"A/take.wav"_s, u"B/take.flac"_s}));
        f.model->process();
        f.analyzer->gate.release(u"take.wav"_s, steady(-20));
        QTRY_COMPARE(f.analyzer->gate.started().size(), 2);
        QTest::qWait(50);
        QCOMPARE(f.processor->gate.started(), QStringList{});
        f.analyzer->gate.release(u"take.flac"_s, steady(-24));
        QTRY_COMPARE(f.processor->gate.started().size(), 2);
        f.processor->gate.release(u"take.wav"_s, GatedProcessor::success());
        f.processor->gate.release(u"take.flac"_s, GatedProcessor::success());
        QTRY_COMPARE(f.support->shown, 1);
        QCOMPARE(f.itemNamed(u"take.wav"_s).result->outputFileName, u"take.wav"_s);
        QCOMPARE(f.itemNamed(u"take.flac"_s).result->outputFileName, u"take 2.wav"_s);
    }

    // A track that cannot be measured takes no part in its album and is reported, as when albums are measured first.
    void anUnreadableTrackLeavesItsAlbumToTheOthers()
    {
        ControllerFixture f;
        albumsPerFolder(f);
        f.model->importUnmeasured(ControllerFixture::urls({u"A/a1.wav"_s, u"A/a2.wav"_s}));
        f.model->process();
        f.analyzer->gate.release(u"a1.wav"_s, steady(-20));
        f.analyzer->gate.release(u"a2.wav"_s, std::nullopt);
        QTRY_COMPARE(f.processor->gate.started(), QStringList{u"a1.wav"_s});
        f.processor->gate.release(u"a1.wav"_s, GatedProcessor::success());
        QTRY_COMPARE(f.support->shown, 1);
        QCOMPARE(f.processor->gate.started(), QStringList{u"a1.wav"_s});
        QCOMPARE(f.model->completionSummary()->totalProcessed, 2);
        QCOMPARE(f.model->completionSummary()->failed, 1);
        QCOMPARE(f.itemNamed(u"a2.wav"_s).status.kind(), ProcessingStatus::Kind::failed);
        QCOMPARE(f.processor->plannedGains().value(u"a1.wav"_s),
                 AlbumPlanner::plan({f.itemNamed(u"a1.wav"_s)}, f.model->settings()).cbegin()->gain);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestControllerAlbums)
#include "tst_controller_albums.moc"
