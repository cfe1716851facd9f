#include "AudioFixtures.h"

#include "render/RenderChecks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestRenderChecks : public QObject {
    Q_OBJECT

private slots:
    // A render whose source ended before its header said, or whose written file plays shorter than what was put
    // into it, is not done; encoder padding and a header without a length are.
    void brokenRenderIsNotDone_data()
    {
        QTest::addColumn<double>("writtenSeconds");
        QTest::addColumn<qint64>("sourceFrames");
        QTest::addColumn<qint64>("promisedFrames");
        QTest::addColumn<bool>("lossless");
        QTest::addColumn<bool>("endedEarly");
        QTest::addColumn<QString>("truncation");
        QTest::newRow("whole render") << 1.0 << qint64(48000) << qint64(48000) << true << false << QString();
        QTest::newRow("no length in the header") << 1.0 << qint64(48000) << qint64(0) << true << false << QString();
        QTest::newRow("encoder padding within the tolerance")
            << 1.0 << qint64(47000) << qint64(48000) << false << false << QString();
        QTest::newRow("a lossless header counts every sample")
            << 1.0 << qint64(47000) << qint64(48000) << true << true << QString();
        QTest::newRow("the source ends early") << 1.0 << qint64(24000) << qint64(48000) << false << true << QString();
        QTest::newRow("shorter than rendered: the disk filled")
            << 0.5 << qint64(48000) << qint64(48000) << true << false
            << u"The output has 0.500 s of the 1.000 s rendered: No space left on device"_s;
        // Cut inside its header: no length at all.
        QTest::newRow("no readable output")
            << 0.0 << qint64(48000) << qint64(48000) << true << false
            << u"The output has no readable length, against the 1.000 s rendered: No space left on device"_s;
    }
    void brokenRenderIsNotDone()
    {
        QFETCH(double, writtenSeconds);
        QFETCH(qint64, sourceFrames);
        QFETCH(qint64, promisedFrames);
        QFETCH(bool, lossless);
        QFETCH(bool, endedEarly);
        QFETCH(QString, truncation);
        QTemporaryDir dir;
        const QString output = dir.filePath(u"out.wav"_s);
        if (writtenSeconds > 0) {
            QVERIFY(AudioFixtures::makeTone(output, writtenSeconds, -20, 48000));
        } else {
            QFile file(output);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
        RenderedAudio rendered;
        rendered.sampleFrames = 48000;
        rendered.sampleRate = 48000;
        rendered.sourceFrames = sourceFrames;
        rendered.expectedSourceFrames = promisedFrames;
        rendered.sourceSampleRate = 48000;
        rendered.sourceLossless = lossless;
        QCOMPARE(RenderChecks::endedEarly(rendered), endedEarly);
        const auto error =
            RenderChecks::truncation(QFile::encodeName(output).toStdString(), rendered, RenderContainer::wav);
        QCOMPARE(error.has_value(), !truncation.isEmpty());
        if (error) {
            QCOMPARE(QString::fromStdString(error->text), truncation);
            QCOMPARE(error->kind, RenderErrorKind::other);
        }
    }

    // The written file's length is read from the file itself: a PCM file cut short after it was closed is shorter
    // than the render, whatever its header still says.
    void writtenLengthIsTheFilesOwn_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("cut");
        const struct {
            QString suffix;
            RenderContainer container;
            QString codec;
        } containers[] = {{u"wav"_s, RenderContainer::wav, u"pcm_s24le"_s},
                          {u"aiff"_s, RenderContainer::aiff, u"pcm_s24be"_s},
                          {u"caf"_s, RenderContainer::caf, u"pcm_s24le"_s}};
        for (const auto& [suffix, container, codec] : containers) {
            QTest::addRow("%s, whole", qPrintable(suffix)) << suffix << int(container) << codec << false;
            QTest::addRow("%s, cut in half", qPrintable(suffix)) << suffix << int(container) << codec << true;
        }
    }
    void writtenLengthIsTheFilesOwn()
    {
        QFETCH(QString, suffix);
        QFETCH(int, container);
        QFETCH(QString, codec);
        QFETCH(bool, cut);
        QTemporaryDir dir;
        const QString output = dir.filePath(u"out."_s + suffix);
        QVERIFY(AudioFixtures::makeTone(output, 1, -20, 48000, {u"-c:a"_s, codec}));
        if (cut) {
            QFile file(output);
            QVERIFY(file.resize(file.size() / 2));
        }
        RenderedAudio rendered;
        rendered.sampleFrames = 48000;
        rendered.sampleRate = 48000;
        const auto error =
            RenderChecks::truncation(QFile::encodeName(output).toStdString(), rendered, RenderContainer(container));
        QCOMPARE(error.has_value(), cut);
        if (error) {
            QVERIFY2(QString::fromStdString(error->text).startsWith(u"The output has 0.5"_s), error->text.c_str());
        }
    }

    // A WAV's length is read from its chunks, whatever comes before the data (tags); an RF64 one is left to libav.
    void wavLengthFromItsChunks_data()
    {
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<bool>("cut");
        using L = QStringList;
        const L tagged{u"-metadata"_s, u"title=Тон"_s, u"-metadata"_s, u"artist=Someone else"_s};
        QTest::newRow("16-bit mono, tagged") << tagged << false;
        QTest::newRow("tagged, cut") << tagged << true;
        QTest::newRow("RF64") << L{u"-c:a"_s, u"pcm_s24le"_s, u"-rf64"_s, u"always"_s} << false;
        QTest::newRow("RF64, cut") << L{u"-c:a"_s, u"pcm_s24le"_s, u"-rf64"_s, u"always"_s} << true;
    }
    void wavLengthFromItsChunks()
    {
        QFETCH(QStringList, encoding);
        QFETCH(bool, cut);
        QTemporaryDir dir;
        const QString output = dir.filePath(u"out.wav"_s);
        QVERIFY(AudioFixtures::makeTone(output, 1, -20, 48000, encoding));
        if (cut) {
            QFile file(output);
            QVERIFY(file.resize(file.size() * 3 / 4));
        }
        RenderedAudio rendered;
        rendered.sampleFrames = 48000;
        rendered.sampleRate = 48000;
        const auto error =
            RenderChecks::truncation(QFile::encodeName(output).toStdString(), rendered, RenderContainer::wav);
        QCOMPARE(error.has_value(), cut);
        if (error) {
            QVERIFY2(QString::fromStdString(error->text).startsWith(u"The output has 0.7"_s), error->text.c_str());
        }
    }

    // A CAF states its length only through its size and bit rate: for PCM that is exact, not a guess.
    void pcmLengthFromTheBitRateCounts()
    {
        QTemporaryDir dir;
        const QString output = dir.filePath(u"out.caf"_s);
        QVERIFY(AudioFixtures::makeTone(output, 1, -20, 48000));
        RenderedAudio rendered;
        rendered.sampleFrames = 48000;
        rendered.sampleRate = 48000;
        QVERIFY(!RenderChecks::truncation(QFile::encodeName(output).toStdString(), rendered, RenderContainer::caf));
    }
};

QTEST_GUILESS_MAIN(TestRenderChecks)
#include "tst_renderchecks.moc"
